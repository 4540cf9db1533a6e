/*
 * Shows a report's pages in a scrollable main window while a ReportGenerator builds them in
 * time-limited slices, driven by a zero-interval timer, so the window stays responsive.
 * PreviewPageView paints one page through a PageRenderer that points first at the generator's
 * growing document and then, after finishGeneration or loadReport, at the finished document owned
 * by doc_. Every change of page, zoom or document goes through updateView, which recomputes the
 * scale, hands it to the page view and refreshes the status bar and the enabled state of the
 * actions. Print, save and load are disabled while generation runs. PreviewReport runs the window
 * in its own event loop until it closes.
 */
#include "kit/report/report_preview.h"

#include "kit/forms/slot_guard.h"
#include "kit/report/page_renderer.h"
#include "kit/report/report.h"
#include "kit/report/report_generator.h"
#include "kit/report/report_printing.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace kit {

namespace {

// Grey border around the page, in pixels.
constexpr int kGap = 12;
// The save and load dialogs share this filter.
const QString kFileFilter = QStringLiteral("Saved reports (*.krp);;All files (*)");

}  // namespace

// Paints the current page at the window's zoom.
class PreviewPageView : public QWidget {
public:
    // The view is always the scroll area's widget, and its fixed size is what makes the area
    // scroll.
    explicit PreviewPageView(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pageView"));
        // paintEvent fills the whole rectangle, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The scale is in pixels per millimetre, and the paper size is divided by 100 to get
    // millimetres. For example, a width of 21000 at 96 dpi (scale 3.78) gives 210 × 3.78 ≈ 794 px,
    // plus 24 px of gap.
    void setPage(const PageRenderer *renderer, const PageSetup &setup, int page, qreal scale)
    {
        renderer_ = renderer;
        page_ = page;
        scale_ = scale;
        paper_ = QSizeF(setup.paperWidth / 100.0, setup.paperHeight / 100.0) * scale;
        // The widget is as large as the scaled paper plus a gap on each side.
        setFixedSize(paper_.toSize() + QSize(2 * kGap, 2 * kGap));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const QRectF paper(QPointF(kGap, kGap), paper_);
        // Paints a 3-pixel shadow offset down and to the right before the white paper covers most
        // of it.
        painter.fillRect(paper.translated(3, 3), Qt::black);
        painter.fillRect(paper, Qt::white);
        // Before any document exists or when it has no pages (page 0), a blank sheet is shown.
        if (!renderer_ || page_ < 1)
            return;
        // Clipping keeps content that runs past the paper edge off the grey border.
        painter.setClipRect(paper);
        painter.translate(paper.topLeft());
        // One renderer unit becomes scale_/1000 pixels after this scaling.
        painter.scale(scale_ / 1000.0, scale_ / 1000.0);
        // Pages are 1-based in the window and 0-based for the renderer.
        renderer_->paint(painter, static_cast<std::size_t>(page_ - 1));
    }

private:
    const PageRenderer *renderer_ = nullptr;
    int page_ = 0;
    qreal scale_ = 1;
    QSizeF paper_;
};

// pageView_ takes scrollArea_ as its parent, so scrollArea_ must be declared, and therefore built,
// before it.
ReportPreview::ReportPreview(Report &report, QWidget *parent)
    : QMainWindow(parent)
    , report_(report)
    , sliceTimer_(new QTimer(this))
    , scrollArea_(new QScrollArea(this))
    , pageView_(new PreviewPageView(scrollArea_))
    , progressBar_(new QProgressBar(this))
    , pageLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(report.title());
    // PreviewReport creates the window on the stack, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    scrollArea_->setObjectName(QStringLiteral("pageArea"));
    scrollArea_->setWidget(pageView_);
    scrollArea_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scrollArea_->setBackgroundRole(QPalette::Dark);
    setCentralWidget(scrollArea_);

    // A bar with the operation's name, shown only while generating: a bare "100%" beside the
    // zoom's "100 %" reads as the zoom.
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setFormat(QStringLiteral("Generating %p%"));
    progressBar_->setMaximumWidth(200);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    statusBar()->addWidget(progressBar_);
    statusBar()->addWidget(pageLabel_, 1);

    // The actions must exist before updateStatus, which enables and disables them.
    buildToolBar();
    buildShortcuts();

    sliceTimer_->setInterval(0);
    // A zero interval fires the timer whenever the event loop is idle, so slices interleave with
    // user input.
    connect(sliceTimer_, &QTimer::timeout, this, guarded(this, &ReportPreview::generateSlice));
    updateStatus();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::buildToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Preview"));
    bar->setObjectName(QStringLiteral("previewToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [&](const char *name, const QString &text, const QString &hint, auto slot) {
        QAction *action = bar->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, guarded(std::move(slot)));
        return action;
    };
    add("zoomFit", QStringLiteral("Whole page"), QStringLiteral("Zoom to fit"),
        [this] { setZoom(Zoom::WholePage); });
    add("zoom100", QStringLiteral("100 %"), QStringLiteral("100 %"),
        [this] { setZoom(Zoom::Actual); });
    add("zoomWidth", QStringLiteral("Page width"), QStringLiteral("Zoom to width"),
        [this] { setZoom(Zoom::PageWidth); });
    bar->addSeparator();
    first_ = add("firstPage", QStringLiteral("|<"), QStringLiteral("First page"),
                 [this] { firstPage(); });
    previous_ = add("previousPage", QStringLiteral("<"), QStringLiteral("Previous page"),
                    [this] { previousPage(); });
    next_ =
        add("nextPage", QStringLiteral(">"), QStringLiteral("Next page"), [this] { nextPage(); });
    last_ =
        add("lastPage", QStringLiteral(">|"), QStringLiteral("Last page"), [this] { lastPage(); });
    bar->addSeparator();
    setup_ = add("printerSetup", QStringLiteral("Setup..."), QStringLiteral("Printer setup"),
                 [this] { onPrinterSetup(); });
    print_ = add("print", QStringLiteral("Print"), QStringLiteral("Print"), [this] { onPrint(); });
    bar->addSeparator();
    save_ = add("saveReport", QStringLiteral("Save..."), QStringLiteral("Save Report"),
                [this] { onSave(); });
    load_ = add("loadReport", QStringLiteral("Load..."), QStringLiteral("Load Report"),
                [this] { onLoad(); });
    bar->addSeparator();
    auto *close = new QPushButton(QStringLiteral("&Close"), bar);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bar->addWidget(close);
}

void ReportPreview::buildShortcuts()
{
    // Each key runs the same guarded slot as the matching toolbar action.
    auto bind = [this](QKeyCombination key, auto slot) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, guarded(std::move(slot)));
    };
    bind(QKeyCombination(Qt::Key_PageUp), [this] { previousPage(); });
    bind(QKeyCombination(Qt::Key_PageDown), [this] { nextPage(); });
    bind(QKeyCombination(Qt::Key_Home), [this] { firstPage(); });
    bind(QKeyCombination(Qt::Key_End), [this] { lastPage(); });
    bind(QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp), [this] { firstPage(); });
    bind(QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown), [this] { lastPage(); });
    bind(QKeyCombination(Qt::Key_Escape), [this] { close(); });
}

// Returns the finished or loaded document once there is one, the generator's partial document
// during generation, and an empty document before start.
const ReportDocument &ReportPreview::document() const noexcept
{
    static const ReportDocument empty;
    if (doc_)
        return *doc_;
    return generator_ ? generator_->document() : empty;
}

// During generation, this counts only the pages produced so far.
int ReportPreview::pageCount() const noexcept
{
    return static_cast<int>(document().pages.size());
}

// Calling start again discards any earlier generation or loaded file and begins anew from the
// report.
void ReportPreview::start()
{
    sliceTimer_->stop();
    generator_ = std::make_unique<ReportGenerator>(report_);
    doc_.reset();
    loaded_ = false;
    // The renderer refers to the generator's document, so pages appear as they fill.
    renderer_ = std::make_unique<PageRenderer>(generator_->document());
    // The first page at once, so the window opens on it; a short report is done in this slice.
    QElapsedTimer clock;
    clock.start();
    // Takes single steps until one page is complete, or the report ends with none, so the window
    // opens on content.
    while (!generator_->finished() && generator_->completedPages() == 0)
        generator_->step(1);
    // The loop stops when step returns true or when the slice time has run out. Step runs at least
    // once, even with a zero slice time.
    while (!generator_->step(256) && clock.elapsed() < sliceMilliseconds_) {
    }
    progress_ = generator_->progress();
    // If the report ends with no pages, setDocument in finishGeneration clamps this to 0.
    page_ = 1;
    if (generator_->finished())
        finishGeneration();
    else
        sliceTimer_->start();
    updateView();
}

void ReportPreview::generateSlice()
{
    // A timeout already queued when generation ended, or when a file was loaded, finds no
    // generator and does nothing.
    if (!generator_)
        return;
    QElapsedTimer clock;
    clock.start();
    const std::size_t pagesBefore = generator_->document().pages.size();
    while (!generator_->step(256) && clock.elapsed() < sliceMilliseconds_) {
    }
    progress_ = generator_->progress();
    if (generator_->finished()) {
        finishGeneration();
        updateView();
        return;
    }
    // The page being filled grows on screen; others change only in the status bar.
    if (page_ >= static_cast<int>(pagesBefore))
        pageView_->update();
    updateStatus();
}

void ReportPreview::finishGeneration()
{
    sliceTimer_->stop();
    // takeDocument moves the pages out while renderer_ still refers to the generator's copy, and
    // setDocument replaces that renderer at once.
    setDocument(std::make_unique<ReportDocument>(generator_->takeDocument()));
    generator_.reset();
    // Set to 100 so the status reads complete, whatever the generator last reported.
    progress_ = 100;
    emit generationFinished();
}

void ReportPreview::setDocument(std::unique_ptr<ReportDocument> doc)
{
    // Dropping the renderer before doc_ is replaced means it never points to a destroyed document.
    renderer_.reset();
    doc_ = std::move(doc);
    renderer_ = std::make_unique<PageRenderer>(*doc_);
    // Keeps the page in range for the new document: for example, page 7 becomes 5 for a 5-page
    // document, and becomes 0 when there are no pages.
    page_ = std::clamp(page_, doc_->pages.empty() ? 0 : 1, pageCount());
}

void ReportPreview::showPage(int page)
{
    // With no pages both bounds are 0, so any request gives page 0.
    const int clamped = std::clamp(page, pageCount() > 0 ? 1 : 0, pageCount());
    // An unchanged page skips the re-render and does not reset the scroll position.
    if (clamped == page_)
        return;
    page_ = clamped;
    updateView();
    // A new page opens at its top.
    scrollArea_->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(Zoom zoom)
{
    zoom_ = zoom;
    updateView();
}

void ReportPreview::applyZoom()
{
    const PageSetup &setup = document().setup;
    // Treating a zero or negative size as 1 avoids a division by zero.
    const qreal paperWidth = std::max(1, setup.paperWidth) / 100.0;
    const qreal paperHeight = std::max(1, setup.paperHeight) / 100.0;
    // Room is the viewport minus the gap on each side. For example, 800×600 leaves 776×576.
    const QSize room = scrollArea_->maximumViewportSize() - QSize(2 * kGap, 2 * kGap);
    switch (zoom_) {
    case Zoom::WholePage:
        // Takes the smaller ratio so both dimensions fit. For A4 in 776×576, min(776/210, 576/297)
        // = min(3.70, 1.94) = 1.94.
        scale_ = std::min(room.width() / paperWidth, room.height() / paperHeight);
        break;
    case Zoom::Actual:
        // Converts dots per inch to pixels per millimetre. At 96 dpi this gives 3.78.
        scale_ = logicalDpiX() / 25.4;
        break;
    case Zoom::PageWidth:
        // Leave room for the vertical scroll bar that the taller page brings.
        scale_ = (room.width() - scrollArea_->verticalScrollBar()->sizeHint().width()) / paperWidth;
        break;
    }
    // A tiny or collapsed viewport could give zero or a negative value, so the scale has a floor.
    scale_ = std::max<qreal>(scale_, 0.1);
}

void ReportPreview::updateView()
{
    applyZoom();
    pageView_->setPage(renderer_.get(), document().setup, page_, scale_);
    updateStatus();
}

void ReportPreview::updateStatus()
{
    const int count = pageCount();
    progressBar_->setValue(progress_);
    // The bar shows only during generation, where its percentage cannot be mistaken for the zoom.
    progressBar_->setVisible(isGenerating());
    pageLabel_->setText(QStringLiteral("Page %1 of %2").arg(page_).arg(count));
    first_->setEnabled(page_ > 1);
    previous_->setEnabled(page_ > 1);
    // With no pages, page_ and count are both 0, so every navigation action is disabled.
    next_->setEnabled(page_ < count);
    last_->setEnabled(page_ < count);
    const bool ready = !isGenerating();
    setup_->setEnabled(ready);
    print_->setEnabled(ready);
    // Saving needs the finished or loaded document; the generator's partial one is never saved.
    save_->setEnabled(ready && doc_ != nullptr);
    load_->setEnabled(ready);
}

QPrinter &ReportPreview::printer()
{
    if (!printer_) {
        // HighResolution sets the printer to its device resolution instead of the screen's.
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        setUpPrinter(*printer_, report_.title(), report_.pageSetup());
        printer_->setCopyCount(1);
        printer_->setDuplex(QPrinter::DuplexNone);
        printer_->setPaperSource(QPrinter::Auto);
        printer_->setPrintRange(QPrinter::AllPages);
    }
    return *printer_;
}

bool ReportPreview::printerSetup()
{
    QPrintDialog dialog(&printer(), this);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                      QAbstractPrintDialog::PrintCollateCopies);
    // The dialog needs a maximum of at least 1 even when there are no pages.
    dialog.setMinMax(1, std::max(1, pageCount()));
    // The dialog only sets the printer up; printing is the Print command's.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    return dialog.exec() == QDialog::Accepted;
}

bool ReportPreview::print()
{
    // A range of 0 to 0 shows a busy indicator until the callback learns the total.
    QProgressDialog progress(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0, 0, this);
    progress.setObjectName(QStringLiteral("printProgress"));
    progress.setWindowTitle(report_.title());
    // WindowModal blocks only this window while printing runs inside the call.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Without these, the dialog would close and reset when the value reaches the maximum, before
    // printing has returned.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const PrintProgress step = [&progress](int printed, int total) {
        if (total > 0) {
            progress.setMaximum(total);
            progress.setValue(printed);
            // The printed count is 0-based here, so the label names the page now being printed.
            progress.setLabelText(
                QStringLiteral("Printing page %1 of %2").arg(printed + 1).arg(total));
        }
        // Processing events keeps the Cancel button responsive. Returning false asks the printing
        // code to stop.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    // A loaded file has no report behind it, so its stored pages are printed instead of
    // regenerating.
    if (loaded_ && doc_)
        return printDocument(printer(), *doc_, step);
    return printReport(printer(), report_, step);
}

void ReportPreview::saveReport(const QString &path) const
{
    document().saveToFile(path);
}

void ReportPreview::loadReport(const QString &path)
{
    // The file is read before any state changes, so a throw leaves the window as it was.
    auto doc = std::make_unique<ReportDocument>(ReportDocument::loadFromFile(path));
    sliceTimer_->stop();
    generator_.reset();
    progress_ = 100;
    loaded_ = true;
    // Set before setDocument so the clamp yields page 1, or 0 for an empty file.
    page_ = 1;
    setDocument(std::move(doc));
    setWindowTitle(doc_->title);
    updateView();
}

void ReportPreview::reportError(const QString &action, const std::exception &error)
{
    // The message reads "Action: reason" under the window's title.
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("%1: %2").arg(action, QString::fromUtf8(error.what())));
}

void ReportPreview::onPrinterSetup()
{
    try {
        printerSetup();
    } catch (const std::exception &error) {
        reportError(QStringLiteral("Printer setup"), error);
    }
}

void ReportPreview::onPrint()
{
    try {
        print();
    } catch (const std::exception &error) {
        reportError(QStringLiteral("Print"), error);
    }
}

void ReportPreview::onSave()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"), {}, kFileFilter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    try {
        saveReport(path);
    } catch (const std::exception &error) {
        reportError(QStringLiteral("Save Report"), error);
    }
}

void ReportPreview::onLoad()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load Report"), {}, kFileFilter);
    if (path.isEmpty())
        return;
    try {
        loadReport(path);
    } catch (const std::exception &error) {
        reportError(QStringLiteral("Load Report"), error);
    }
}

void ReportPreview::closeEvent(QCloseEvent *event)
{
    // No slice may run once the window is closing.
    sliceTimer_->stop();
    QMainWindow::closeEvent(event);
    // This signal ends the event loop in PreviewReport.
    emit closed();
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Actual size does not depend on the viewport, and the other zoom modes do.
    if (zoom_ != Zoom::Actual)
        updateView();
}

void PreviewReport(Report &report)
{
    // The window lives only for the duration of this call, which is why WA_DeleteOnClose is off.
    ReportPreview preview(report);
    QEventLoop loop;
    // Without the aboutToQuit link, the loop would keep a quitting application waiting for a
    // window that is never closed.
    QObject::connect(&preview, &ReportPreview::closed, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    // Any exception from the generator's first slice leaves this function before the window is
    // shown.
    preview.start();
    preview.showMaximized();
    // Returns at once when the application is already quitting.
    loop.exec();
}

}  // namespace kit
