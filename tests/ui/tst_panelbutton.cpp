// The main window's panel button, painted by hand, looks as the style sheet
// it replaced drew it, pixel for pixel, in each of its states.
#include "ui/panelbutton.h"
#include "ui/stationstyle.h"

#include <QApplication>
#include <QtTest>

namespace {

// What the button was before: a flat push button under this style sheet.
const char *const sheet = "QPushButton { background-color: rgb(166, 202, 240); border: 2px outset rgb(120, 160, 210); "
                          "font: bold 20pt; color: rgb(0, 0, 96); }\n"
                          "QPushButton:pressed { border-style: inset; }";

enum class State { Plain, Pressed, Disabled, Focused };

// Sets the state; a failed wait is reported through QTest.
void put(QPushButton &button, State state, QSize size)
{
    button.setText(QStringLiteral("Erfassen"));
    button.resize(size);
    button.setDown(state == State::Pressed);
    button.setEnabled(state != State::Disabled);
    if (state == State::Focused) {
        QApplication::setActiveWindow(button.window());
        button.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(button.window()));
        QTRY_VERIFY(button.hasFocus());
    }
}

QImage picture(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestPanelButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ui::installStationStyle(); }

    void looksAsTheStyleSheetDrewIt_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain") << State::Plain << QSize(422, 205);
        QTest::newRow("pressed") << State::Pressed << QSize(422, 205);
        QTest::newRow("disabled") << State::Disabled << QSize(422, 205);
        QTest::newRow("focused") << State::Focused << QSize(422, 205);
        QTest::newRow("small, odd") << State::Plain << QSize(101, 37);
        QTest::newRow("smaller than its text") << State::Plain << QSize(60, 20);
    }
    void looksAsTheStyleSheetDrewIt()
    {
        QFETCH(State, state);
        QFETCH(QSize, size);
        QWidget before, after;
        QPushButton sheetButton(&before);
        sheetButton.setFlat(true);
        sheetButton.setStyleSheet(QString::fromLatin1(sheet));
        ui::PanelButton panel(&after);
        panel.setFlat(true);
        before.resize(size);
        after.resize(size);
        before.show();
        after.show();
        QVERIFY(QTest::qWaitForWindowExposed(&before));
        QVERIFY(QTest::qWaitForWindowExposed(&after));
        put(sheetButton, state, size);
        if (QTest::currentTestFailed())
            return;
        const QImage expected = picture(sheetButton);
        put(panel, state, size);
        if (QTest::currentTestFailed())
            return;
        const QImage actual = picture(panel);
        if (actual != expected) {
            // Kept for a look at what differs.
            const QString tag =
                QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
            expected.save(QDir::temp().filePath(QStringLiteral("panelbutton-expected-%1.png").arg(tag)));
            actual.save(QDir::temp().filePath(QStringLiteral("panelbutton-actual-%1.png").arg(tag)));
        }
        QCOMPARE(actual, expected);
    }

    // Laid out as the style sheet laid it out: the same size hints, so the
    // main window keeps its size and the panel its place.
    void sizeHintsAsBefore()
    {
        QPushButton sheetButton;
        sheetButton.setFlat(true);
        sheetButton.setStyleSheet(QString::fromLatin1(sheet));
        sheetButton.setText(QStringLiteral("Erfassen"));
        ui::PanelButton panel;
        panel.setFlat(true);
        panel.setText(QStringLiteral("Erfassen"));
        QCOMPARE(panel.sizeHint(), sheetButton.sizeHint());
        QCOMPARE(panel.minimumSizeHint(), sheetButton.minimumSizeHint());
        QCOMPARE(panel.font(), sheetButton.font());
    }
};

QTEST_MAIN(TestPanelButton)
#include "tst_panelbutton.moc"
