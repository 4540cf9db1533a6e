/*
 * Builds a dialog around a FilterBuilder that edits a copy of the tree given to setFilter. Below
 * it sit a red error label and the Save As, Open, OK, Cancel and Apply buttons. Apply and OK first
 * ask the builder whether any value does not suit its column. If one does, the label shows and
 * nothing is emitted; otherwise applied carries the builder's tree, and OK then closes. Save As
 * and Open start in the folder and file name of the last file saved or opened, and rename the
 * caption after the file.
 */
#include "kit/grid/filter_builder_dialog.h"

#include "kit/forms/desktop_services.h"
#include "kit/forms/slot_guard.h"
#include "kit/grid/filter_builder.h"
#include "kit/grid/filter_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kit {

namespace {

// Appended by saveAs only when the chosen path has no suffix, so "report" is saved as
// "report.flt".
constexpr const char *kExtension = "flt";

// The caption name and the first file dialogs' proposed name until a file is saved or opened.
QString untitled()
{
    return gridText("untitled.flt");
}

}  // namespace

// Members are initialised in declaration order, so columns_ holds the moved-in list before
// builder_ is constructed from it. folder_ starts at the process's current directory.
FilterBuilderDialog::FilterBuilderDialog(std::vector<FilterColumn> columns, QWidget *parent)
    : QDialog(parent)
    , columns_(std::move(columns))
    , builder_(new FilterBuilder(columns_, this))
    , error_(new QLabel(this))
    , saveAs_(new QPushButton(gridText("&Save As..."), this))
    , open_(new QPushButton(gridText("&Open..."), this))
    , ok_(new QPushButton(gridText("OK"), this))
    , cancel_(new QPushButton(gridText("Cancel"), this))
    , apply_(new QPushButton(gridText("&Apply"), this))
    , fileName_(untitled())
    , folder_(QDir::currentPath())
{
    setObjectName(QStringLiteral("filterBuilderDialog"));
    saveAs_->setObjectName(QStringLiteral("saveAsButton"));
    open_->setObjectName(QStringLiteral("openButton"));
    ok_->setObjectName(QStringLiteral("okButton"));
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    apply_->setObjectName(QStringLiteral("applyButton"));
    // Enter presses OK, which goes through the validating accept.
    ok_->setDefault(true);
    error_->setObjectName(QStringLiteral("errorLabel"));
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    // Stays hidden until a failed validate shows it.
    error_->hide();
    resize(560, 320);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(saveAs_);
    buttons->addWidget(open_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(builder_, 1);
    layout->addWidget(error_);
    layout->addLayout(buttons);

    connect(saveAs_, &QPushButton::clicked, this, guarded(this, &FilterBuilderDialog::saveAs));
    connect(open_, &QPushButton::clicked, this, guarded(this, &FilterBuilderDialog::openExisting));
    connect(ok_, &QPushButton::clicked, this, guarded(this, &FilterBuilderDialog::accept));
    // Cancel closes without validating or emitting applied.
    connect(cancel_, &QPushButton::clicked, this, &FilterBuilderDialog::reject);
    // Apply validates like OK but leaves the dialog open.
    connect(apply_, &QPushButton::clicked, this, guarded([this] {
                if (validate())
                    emit applied(filter());
            }));
    // Any edit clears a stale "Invalid value"; it returns only on the next failed Apply or OK.
    connect(builder_, &FilterBuilder::changed, error_, &QLabel::hide);

    updateCaption();
}

void FilterBuilderDialog::setFilter(const FilterNode &root)
{
    builder_->setFilter(root);
}

FilterNode FilterBuilderDialog::filter() const
{
    return builder_->filter();
}

// Example: the untranslated text splits into "Filters (*.flt)" and "*.flt". The description
// already ends in ")", so it is kept as it is. A description "Filters" with patterns "*.flt;*.txt"
// would become "Filters (*.flt *.txt)". A trailing unpaired element is skipped by the i + 1 bound,
// and pairs are joined by ";;".
QString FilterBuilderDialog::fileDialogFilter()
{
    // The text is a list of "description|pattern" pairs, itself separated by "|".
    const QStringList parts = gridText("Filters (*.flt)|*.flt").split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the description's last parentheses when it has them.
        filters << (description.endsWith(QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

void FilterBuilderDialog::saveToFile(const QString &path)
{
    // The name and folder change only after this returns, so a throwing save leaves the caption as
    // it was.
    saveFilterFile(path, builder_->filter(), columns_);
    fileName_ = QFileInfo(path).fileName();
    folder_ = QFileInfo(path).absolutePath();
    updateCaption();
}

void FilterBuilderDialog::openFile(const QString &path)
{
    // Loaded before anything is touched, so a throw leaves the builder, name and folder unchanged.
    const FilterNode root = loadFilterFile(path, columns_);
    builder_->setFilter(root);
    fileName_ = QFileInfo(path).fileName();
    folder_ = QFileInfo(path).absolutePath();
    updateCaption();
}

void FilterBuilderDialog::saveAs()
{
    QString path = desktopServices().askFileName(
        FileDialogKind::Save, this, gridText("Save the active filter to file"), fileDialogFilter(),
        QDir(folder_).filePath(fileName_));
    // An empty path is treated as a cancelled file dialog.
    if (path.isEmpty())
        return;
    // A path that already has an extension, such as "a.txt", is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(kExtension);
    saveToFile(path);  // errors go to the application's error box
}

void FilterBuilderDialog::openExisting()
{
    const QString path = desktopServices().askFileName(
        FileDialogKind::Open, this, gridText("Open an existing filter"), fileDialogFilter(),
        QDir(folder_).filePath(fileName_));
    if (!path.isEmpty())
        openFile(path);  // errors go to the application's error box
}

bool FilterBuilderDialog::validate()
{
    if (!builder_->hasInvalidValue()) {
        error_->hide();
        return true;
    }
    error_->setText(gridText("Invalid value"));
    error_->show();
    return false;
}

void FilterBuilderDialog::accept()
{
    // applied is emitted before QDialog::accept, so receivers get the tree while the dialog is
    // still open.
    if (!validate())
        return;
    emit applied(filter());
    QDialog::accept();
}

void FilterBuilderDialog::updateCaption()
{
    // For example "Filter builder - [untitled.flt]".
    setWindowTitle(QStringLiteral("%1 - [%2]").arg(gridText("Filter builder"), fileName_));
}

}  // namespace kit
