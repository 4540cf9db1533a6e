/*
 * Qt Test cases for the form widgets: the bevel panel's inset and edge docking, the split button's
 * arrow area, keys and menu placement, link addresses and clicks, message and confirmation boxes,
 * guarded slots, and centring on the screen. init installs a RecordingDesktop for each test, and
 * cleanup removes it and clears its log, so a link click is logged and not opened. answerNextBox
 * lets a test call a blocking box function: its zero-delay timer fires inside the box's modal
 * loop, inspects the box and presses a button.
 */
#include "kit/forms/bevel_panel.h"
#include "kit/forms/desktop_services.h"
#include "kit/forms/link_field.h"
#include "kit/forms/message_box.h"
#include "kit/forms/slot_guard.h"
#include "kit/forms/split_button.h"
#include "kit/forms/window_placement.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

// Registers BevelStyle so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(kit::BevelStyle)

namespace {

// Writes each opened document or address into opened as text and passes nothing on to the system.
struct RecordingDesktop : kit::DesktopServices {
    QStringList opened;
    void openDocument(QWidget *, const QString &file, const QString &parameters,
                      const QString &folder, int showMode) override
    {
        // A document is logged as "doc file|parameters|folder|showMode".
        opened << QStringLiteral("doc %1|%2|%3|%4").arg(file, parameters, folder).arg(showMode);
    }
    void openUrl(const QString &address) override { opened << QStringLiteral("url ") + address; }
};

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Runs `check` on the modal box as soon as it is shown, then presses `button` on it.
void answerNextBox(std::function<void(QMessageBox *)> check, const QString &button)
{
    // The timer fires once an event loop runs; here that loop is the modal one started by the box
    // call that follows answerNextBox.
    QTimer::singleShot(0, [check, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        check(box);
        // "Escape" presses the Escape key instead of matching a button's text.
        if (button == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Texts are compared with their accelerator marks, so a test passes "&No" and not "No".
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button)
                b->click();
    });
}

}  // namespace

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void init() { kit::setDesktopServices(&desktop); }
    void cleanup()
    {
        kit::setDesktopServices(nullptr);
        desktop.opened.clear();
    }

    void panelInsetCountsBevelsBorderAndFrame_data();
    void panelInsetCountsBevelsBorderAndFrame();
    void dockedChildrenTakeEdgesInDockingOrder();
    void splitButtonOpensOnlyFromItsArrowPart();
    void splitButtonKeys_data();
    void splitButtonKeys();
    void splitButtonPressWhileOpenClosesTheMenu();
    void menuPosition_data();
    void menuPosition();
    void linkAddress_data();
    void linkAddress();
    void linkFieldOpensOnOneClickAndNeverTakesTabFocus();
    void confirmationBoxAsksWithYesDefaultAndNoCancel_data();
    void confirmationBoxAsksWithYesDefaultAndNoCancel();
    void plainBoxHasNoIconOneOkAndTheApplicationsName();
    void guardedSlotsReportTheirErrorsAndDeliveryGoesOn();
    void centredFramePosition_data();
    void centredFramePosition();
    void boxesAndWindowsAreCentredOnTheScreen();

private:
    RecordingDesktop desktop;
};

// The rows fit this rule: each bevel other than None, Space included, adds the width; the border
// adds its width once, and the last flag adds 1. For example, width 2 with two bevels and the flag
// gives 2 + 2 + 1 = 5.
void TestForms::panelInsetCountsBevelsBorderAndFrame_data()
{
    QTest::addColumn<kit::BevelStyle>("style");
    QTest::addColumn<int>("inset");
    using kit::Bevel;
    QTest::newRow("raised outer only")
        << kit::BevelStyle{Bevel::None, Bevel::Raised, 1, 0, false} << 1;
    QTest::newRow("lowered inner, width 3")
        << kit::BevelStyle{Bevel::Lowered, Bevel::Raised, 3, 0, false} << 6;
    QTest::newRow("border width 1 between")
        << kit::BevelStyle{Bevel::Lowered, Bevel::Raised, 3, 1, false} << 7;
    QTest::newRow("spaced outer counts")
        << kit::BevelStyle{Bevel::Lowered, Bevel::Space, 1, 0, false} << 2;
    QTest::newRow("single-line border")
        << kit::BevelStyle{Bevel::Lowered, Bevel::Raised, 2, 0, true} << 5;
    QTest::newRow("no bevels") << kit::BevelStyle{Bevel::None, Bevel::None, 4, 0, false} << 0;
}

void TestForms::panelInsetCountsBevelsBorderAndFrame()
{
    QFETCH(kit::BevelStyle, style);
    QFETCH(int, inset);
    kit::BevelPanel panel(nullptr, style);
    auto *child = new QWidget(&panel);
    panel.edges()->addWidget(child, kit::Edge::Fill);
    panel.resize(100, 50);
    panel.edges()->activate();
    QCOMPARE(panel.inset(), inset);
    // The filling child loses the inset on every side: inset 6 on a 100x50 panel gives 6,6 88x38.
    QCOMPARE(child->geometry(), QRect(inset, inset, 100 - 2 * inset, 50 - 2 * inset));
}

// The main window's strip: a panel docked at the top, one at the bottom, the rest filled; inside
// the bottom one three right-docked widgets added from the outer edge inwards.
void TestForms::dockedChildrenTakeEdgesInDockingOrder()
{
    QWidget window;
    auto *edges = new kit::EdgeLayout(&window);
    auto *fill = new QWidget(&window);
    auto *top = new QWidget(&window);
    auto *bottom =
        new kit::BevelPanel(&window, {kit::Bevel::Lowered, kit::Bevel::Raised, 3, 0, false});
    // Fill added first still gets only what the docked ones leave.
    edges->addWidget(fill, kit::Edge::Fill);
    // The third argument is the extent across the edge: 49 pixels high for the bottom panel.
    edges->addWidget(bottom, kit::Edge::Bottom, 49);
    edges->addWidget(top, kit::Edge::Top, 89);
    auto *outer = new QWidget(bottom), *spacer = new QWidget(bottom), *inner = new QWidget(bottom);
    auto *rest = new QWidget(bottom);
    bottom->edges()->addWidget(outer, kit::Edge::Right, 170);
    bottom->edges()->addWidget(spacer, kit::Edge::Right, 4);
    bottom->edges()->addWidget(inner, kit::Edge::Right, 226);
    bottom->edges()->addWidget(rest, kit::Edge::Fill);

    window.resize(950, 548);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The top panel takes 89 and the bottom 49 at 548 − 49 = 499, leaving the fill 548 − 89 − 49 =
    // 410 high.
    QCOMPARE(rectText(top->geometry()), QStringLiteral("0,0 950x89"));
    QCOMPARE(rectText(fill->geometry()), QStringLiteral("0,89 950x410"));
    QCOMPARE(rectText(bottom->geometry()), QStringLiteral("0,499 950x49"));
    // The bottom panel's inset of 3 + 3 = 6 leaves 49 − 12 = 37 high inside. Right docks stack
    // from 944 inwards: outer at 944 − 170 = 774, spacer at 770, inner at 544, and the rest fills
    // 6 to 544.
    QCOMPARE(rectText(outer->geometry()), QStringLiteral("774,6 170x37"));
    QCOMPARE(rectText(spacer->geometry()), QStringLiteral("770,6 4x37"));
    QCOMPARE(rectText(inner->geometry()), QStringLiteral("544,6 226x37"));
    QCOMPARE(rectText(rest->geometry()), QStringLiteral("6,6 538x37"));

    // Docked widgets keep their extent and stretch along their edge.
    window.resize(1200, 700);
    // QTRY waits until the layout after the resize has run.
    QTRY_COMPARE(rectText(bottom->geometry()), QStringLiteral("0,651 1200x49"));
    QCOMPARE(rectText(fill->geometry()), QStringLiteral("0,89 1200x562"));
    // The outer widget stays 170 wide, now at 1200 − 6 − 170 = 1024.
    QCOMPARE(rectText(outer->geometry()), QStringLiteral("1024,6 170x37"));
}

void TestForms::splitButtonOpensOnlyFromItsArrowPart()
{
    QWidget window;
    auto *button = new kit::SplitButton(QStringLiteral("Stampa"), &window);
    button->setGeometry(8, 104, 121, 33);
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    button->setDropDownMenu(&menu);
    QSignalSpy clicked(button, &QPushButton::clicked);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // On the 121-wide button, a click at x 105 falls outside the arrow part, and a press at 106
    // falls inside it.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(121 - 16, 16));  // just left of it
    QVERIFY(!menu.isVisible());
    QCOMPARE(clicked.count(), 1);  // the button's own command, which it may lack
    // A right-button press in the arrow part opens nothing.
    QTest::mousePress(button, Qt::RightButton, {}, QPoint(121 - 5, 16));
    QVERIFY(!menu.isVisible());
    // The menu opens on the press itself and emits no clicked.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(121 - 15, 16));
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(clicked.count(), 1);
    menu.hide();
}

void TestForms::splitButtonKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opens");
    // Alt or Shift with Up or Down opens the menu; plain Down, Ctrl+Down, Enter and Space do not.
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier)
                              << true;
    QTest::newRow("Alt+Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    QTest::newRow("Shift+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                << true;
    QTest::newRow("Shift+Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                              << true;
    QTest::newRow("Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << false;
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << false;
}

void TestForms::splitButtonKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opens);
    QWidget window;
    auto *button = new kit::SplitButton(QStringLiteral("Stampa"), &window);
    button->setGeometry(8, 8, 121, 33);
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    button->setDropDownMenu(&menu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(button, Qt::Key(key), modifiers);
    // Lets the popup be shown before its visibility is checked.
    QCoreApplication::processEvents();
    QCOMPARE(menu.isVisible(), opens);
    menu.hide();
}

void TestForms::splitButtonPressWhileOpenClosesTheMenu()
{
    QWidget window;
    auto *button = new kit::SplitButton(QStringLiteral("Stampa"), &window);
    button->setGeometry(8, 8, 121, 33);
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    button->setDropDownMenu(&menu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    button->openMenu();
    QTRY_VERIFY(menu.isVisible());
    // A real press on the button while a popup is open reaches the popup first.
    const QPoint global = button->mapToGlobal(QPoint(121 - 5, 16));
    QMouseEvent press(QEvent::MouseButtonPress, menu.mapFromGlobal(global), global, Qt::LeftButton,
                      Qt::LeftButton, {});
    // The press goes to the open menu at a point outside it, over the button's arrow; the menu
    // must close and the button must not open it again.
    QCoreApplication::sendEvent(&menu, &press);
    QCoreApplication::processEvents();
    QVERIFY(!menu.isVisible());
    QVERIFY(!button->isMenuOpen());
}

void TestForms::menuPosition_data()
{
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QPoint>("expected");
    const QSize menu(200, 50);
    Q_UNUSED(menu);
    // Screen 0,0 1000x700; menu 200x50.
    QTest::newRow("below, centred") << QRect(100, 100, 121, 33) << QPoint(61, 133);
    // At 650, a menu 50 high ends at 700, exactly the screen's bottom.
    QTest::newRow("fits exactly below") << QRect(100, 617, 121, 33) << QPoint(61, 650);
    // At 651, the menu would end at 701, so it goes above the button at 618 − 50 = 568.
    QTest::newRow("no room below: above") << QRect(100, 618, 121, 33) << QPoint(61, 568);
}

void TestForms::menuPosition()
{
    QFETCH(QRect, button);
    QFETCH(QPoint, expected);
    QCOMPARE(kit::SplitButton::menuPosition(button, QSize(200, 50), QRect(0, 0, 1000, 700)),
             expected);
}

void TestForms::linkAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::newRow("bare host") << "www.velistra.it"
                               << "http://www.velistra.it";
    QTest::newRow("with scheme") << "http://www.velistra.it"
                                 << "http://www.velistra.it";
    QTest::newRow("scheme in capitals") << "HTTP://X.IT"
                                        << "HTTP://X.IT";
    QTest::newRow("secure scheme kept") << "https://x.it/a"
                                        << "https://x.it/a";
    QTest::newRow("scheme further in") << "x.it/?u=http://y"
                                       << "http://x.it/?u=http://y";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "";
}

void TestForms::linkAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QCOMPARE(kit::LinkField::linkAddress(text), address);
}

void TestForms::linkFieldOpensOnOneClickAndNeverTakesTabFocus()
{
    QWidget window;
    auto *before = new QPushButton(&window);
    auto *link = new kit::LinkField(QStringLiteral("www.velistra.it"), &window);
    auto *after = new QPushButton(&window);
    link->move(0, 40);
    after->move(0, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(link, Qt::LeftButton);
    // A left click opens the address made from the text, through the recording desktop.
    QCOMPARE(desktop.opened, QStringList{QStringLiteral("url http://www.velistra.it")});
    QTest::mouseClick(link, Qt::RightButton);
    QCOMPARE(desktop.opened.size(), 1);
    QVERIFY(link->isReadOnly());
    QTest::keyClicks(link, QStringLiteral("abc"));
    QCOMPARE(link->text(), QStringLiteral("www.velistra.it"));

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    // Tab from the first button skips the link and lands on the second button.
    QCOMPARE(QApplication::focusWidget(), after);

    link->setText(QStringLiteral("  "));
    QTest::mouseClick(link, Qt::LeftButton);
    // Blank text gives an empty address, so the click opens nothing.
    QCOMPARE(desktop.opened.size(), 1);
}

void TestForms::confirmationBoxAsksWithYesDefaultAndNoCancel_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << "&Yes" << true;
    QTest::newRow("No") << "&No" << false;
    // Escape answers false, like No, since No is the escape button.
    QTest::newRow("Escape") << "Escape" << false;
}

void TestForms::confirmationBoxAsksWithYesDefaultAndNoCancel()
{
    QFETCH(QString, press);
    QFETCH(bool, answer);
    QStringList seen;
    answerNextBox(
        [&seen](QMessageBox *box) {
            QStringList buttons;
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            seen << box->windowTitle() << box->text() << buttons.join(QLatin1Char('/'))
                 << box->defaultButton()->text() << box->escapeButton()->text()
                 << QString::number(box->icon());
        },
        press);
    QCOMPARE(kit::confirm(QStringLiteral("Confermi cancellazione nominativo ?")), answer);
    // The box has title "Confirm", buttons Yes and No, Yes as the default button, No as the escape
    // button, and the question icon.
    QCOMPARE(seen, (QStringList{"Confirm", "Confermi cancellazione nominativo ?", "&Yes/&No",
                                "&Yes", "&No", QString::number(QMessageBox::Question)}));
}

void TestForms::plainBoxHasNoIconOneOkAndTheApplicationsName()
{
    // The application name becomes the plain box's title.
    QCoreApplication::setApplicationName(QStringLiteral("Velistra"));
    QStringList seen;
    answerNextBox(
        [&seen](QMessageBox *box) {
            seen << box->windowTitle() << box->text() << QString::number(box->icon())
                 << QString::number(box->buttons().size());
        },
        QStringLiteral("OK"));
    // If a modal box is still up 50 ms later, it is accepted, so showMessage returns even when no
    // "OK" button matched.
    QTimer::singleShot(50, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });
    kit::showMessage(QStringLiteral("Ditta richiesta !"));
    QCOMPARE(seen, (QStringList{"Velistra", "Ditta richiesta !",
                                QString::number(QMessageBox::NoIcon), "1"}));
}

namespace {

// A receiver whose slot fails on an odd value.
class Counter : public QObject {
public:
    QList<int> seen;
    // Records every value before failing on odd ones, so seen shows that each slot was called.
    void take(int value)
    {
        seen << value;
        if (value % 2)
            throw std::runtime_error("Cannot create file \"x\". Permission denied");
    }
};

}  // namespace

void TestForms::guardedSlotsReportTheirErrorsAndDeliveryGoesOn()
{
    QStringList reported;
    kit::setSlotErrorHandler([&reported](const QString &message) { reported << message; });
    QAction action;
    action.setCheckable(true);
    Counter counter;
    QList<bool> later;
    // A lambda that takes the signal's argument, one that takes none and fails with something
    // that is not a std::exception, a member function, and an unguarded slot connected last.
    QObject::connect(&action, &QAction::triggered, &counter,
                     kit::guarded([&counter](bool checked) { counter.take(checked ? 1 : 2); }));
    QObject::connect(&action, &QAction::triggered, &counter, kit::guarded([] { throw 42; }));
    QSpinBox box;
    box.setRange(0, 9);
    QObject::connect(&box, &QSpinBox::valueChanged, &counter,
                     kit::guarded(&counter, &Counter::take));
    QObject::connect(&action, &QAction::triggered, &counter,
                     [&later](bool checked) { later << checked; });

    // First trigger: take(1) fails and 42 fails. Second: take(2) succeeds and 42 fails again. Then
    // 3 fails and 4 succeeds. This gives the four reports in order, where a non-std::exception is
    // reported with the fixed text.
    action.trigger();  // checked: 1 fails
    action.trigger();  // unchecked: 2 succeeds
    box.setValue(3);
    box.setValue(4);
    QCOMPARE(counter.seen, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(later, (QList<bool>{true, false}));
    const QString failed = QStringLiteral("Cannot create file \"x\". Permission denied");
    QCOMPARE(reported, (QStringList{failed, QStringLiteral("Errore sconosciuto"),
                                    QStringLiteral("Errore sconosciuto"), failed}));
    // Clears the handler so that no later test reports into the destroyed list.
    kit::setSlotErrorHandler({});
}

void TestForms::centredFramePosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("expected");
    // (1280 − 952) / 2 = 164 and (1024 − 574) / 2 = 225.
    QTest::newRow("even leftovers")
        << QRect(0, 0, 1280, 1024) << QSize(952, 574) << QPoint(164, 225);
    // (1024 − 573) / 2 = 225.5 is cut to 225, which leaves the odd pixel below the frame.
    QTest::newRow("odd pixel to the right and bottom")
        << QRect(0, 0, 1280, 1024) << QSize(952, 573) << QPoint(164, 225);
    // 1920 + (1280 − 662) / 2 = 2229 and 28 + (996 − 349) / 2 = 28 + 323 = 351.
    QTest::newRow("area below a top panel and on a second screen")
        << QRect(1920, 28, 1280, 996) << QSize(662, 349) << QPoint(2229, 351);
    // (800 − 966) / 2 is negative and is held at the area's left edge 0; y is (600 − 587) / 2 = 6.
    QTest::newRow("frame larger than the area keeps its title bar reachable")
        << QRect(0, 0, 800, 600) << QSize(966, 587) << QPoint(0, 6);
}

void TestForms::centredFramePosition()
{
    QFETCH(QRect, area);
    QFETCH(QSize, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(kit::centredFramePos(area, frame), expected);
}

// A box sizes itself only as it is shown, and each box is a new window; a window centred when
// shown stays centred when it is shown again at another size.
void TestForms::boxesAndWindowsAreCentredOnTheScreen()
{
    // The available geometry leaves out the screen's panels.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Measures how far a frame's centre is from the area's centre, as the larger of the two axis
    // distances.
    const auto offCentre = [area](const QWidget *w) {
        const QPoint d = w->frameGeometry().center() - area.center();
        return std::max(std::abs(d.x()), std::abs(d.y()));
    };
    QList<int> seen;
    for (const char *text : {"Ditta richiesta !", "Un messaggio molto piu' lungo del primo, che "
                                                  "allarga la finestra del messaggio"}) {
        // Each box is measured as it is shown, and the longer text makes a wider box.
        answerNextBox([&](QMessageBox *box) { seen << offCentre(box); }, QStringLiteral("OK"));
        kit::showMessage(QString::fromLatin1(text));
    }
    answerNextBox([&](QMessageBox *box) { seen << offCentre(box); }, QStringLiteral("&No"));
    kit::confirm(QStringLiteral("Confermi cancellazione nominativo ?"));

    QWidget window;
    window.resize(660, 324);
    kit::centreOnScreenWhenShown(&window);
    for (const QSize size : {QSize(660, 324), QSize(300, 200)}) {
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        seen << offCentre(&window);
        // Moving to 0,0 before hiding means the second show, at a smaller size, must centre the
        // window again.
        window.move(0, 0);
        window.hide();
    }
    // An odd frame size leaves its centre half a pixel off.
    QCOMPARE(seen.size(), 5);
    for (int off : seen)
        QVERIFY2(off <= 1, qPrintable(QStringLiteral("%1 pixels off centre").arg(off)));
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because
// TestForms declares Q_OBJECT in this .cpp.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
