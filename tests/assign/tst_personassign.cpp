#include "assign/personmodel.h"
#include "assign/persontickmodel.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "module/tsaveidform.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/storedrows.h"
#include "tests/support/windowinput.h"
#include "ui/handpicturebox.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

// Both assignment windows and the change dialog of the wired station, on an
// installation with the demo terminals; the directory order is Büro 1. OG (2),
// Empfang (1), Halle 2 (5), Lager (6), Tor 'Süd' (4).
class TestPersonAssign : public QObject
{
    Q_OBJECT
    std::unique_ptr<StationRig> rig;
    KolvFixture *kolv = nullptr;
    Tzuweisungsform *window = nullptr;
    Tchdataform *chdata = nullptr;
    Tscanfingerform *scanform = nullptr;
    std::function<void()> realRenumberPause;

    // Templates only, no archive rows; each body names its person and finger.
    void person(int32_t pid, const QString &name, QList<int> fids, QStringList terminals)
    {
        kolv->sql("insert into fingerid (pid,name) values (?,?)", {pid, name});
        for (int f : fids)
            kolv->sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,1,?)",
                      {pid, f, stored::templateOf(pid, f, 1)});
        for (const QString &t : terminals)
            kolv->sql("insert into fingerid_to_geraet (pid,geraet) values (?,?)", {pid, t});
    }
    QStringList ticks()
    {
        QStringList on;
        for (int i = 1; i < control<QListWidget>(window, "gbox")->count(); ++i)
            if (control<QListWidget>(window, "gbox")->item(i)->checkState() == Qt::Checked)
                on << control<QListWidget>(window, "gbox")->item(i)->text();
        return on;
    }
    void show()
    {
        window->hide();
        window->show();
    }
    // "Geräte zuweisen" beside it, as the main window's menu shows it.
    Tgzuweisenform &terminalWindow()
    {
        Tgzuweisenform &terminals = rig->gzuweisenform();
        terminals.hide();
        terminals.show();
        return terminals;
    }
    // The item of the grid's context menu, opened by a right click on the
    // current row (on the empty grid where there is none); whileOpen runs
    // while the menu shows, so a timer it starts fires in what the item opens.
    void chooseOnCurrentRow(const QString &item, const std::function<void()> &whileOpen = {})
    {
        QTableView *grid = control<QTableView>(window, "pgrid");
        const int row = window->currentRow();
        const QPoint at = row >= 0 ? grid->visualRect(window->persons()->index(row, 1)).center() : QPoint(5, 5);
        QVERIFY(chooseFromContextMenu(grid->viewport(), at, item, whileOpen));
    }
    // Runs the change dialog, opened from the grid's context menu, with what
    // the operator does in it, closed by a click on "OK" or "Abbrechen".
    void edit(const std::function<void()> &inDialog, bool ok)
    {
        bool opened = false;
        chooseOnCurrentRow(QStringLiteral("Eintrag bearbeiten"), [&] {
            QTimer::singleShot(0, chdata, [&] {
                opened = chdata->isVisible();
                if (opened) {
                    inDialog();
                    QTest::mouseClick(control<QPushButton>(chdata, ok ? "BitBtn1" : "BitBtn2"), Qt::LeftButton);
                }
                if (chdata->isVisible())
                    chdata->reject();
            });
        });
        QVERIFY(opened);
    }
    // Finger n clicked on the change dialog's hand picture.
    void pickFinger(int n)
    {
        const Tfinger *f = scanform->Fingers.byNumber(n);
        QTest::mouseClick(control<HandPictureBox>(chdata, "fingerpaint"), Qt::LeftButton, {},
                          QPoint(f->Region.centreX(), f->Region.centreY()));
    }
    // The stored template in row ROW of the change dialog's list clicked.
    void pickStored(int row)
    {
        QListWidget *stored = control<QListWidget>(chdata, "fbox");
        QTest::mouseClick(stored->viewport(), Qt::LeftButton, {}, stored->visualItemRect(stored->item(row)).center());
    }

private slots:
    void init()
    {
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        kolv = &rig->kolv;
        window = &rig->zuweisungsform();
        chdata = &rig->chdataform();
        scanform = &rig->scanfingerform();
        realRenumberPause = window->renumberPause;
        window->renumberPause = nullptr;
    }
    void cleanup() { rig.reset(); }

    void showsPersonsMarksAndTicks()
    {
        person(3, "Müller", {1}, {"1", "4"});
        person(5, "Abel", {}, {});
        show();
        QCOMPARE(window->persons()->rowCount(), 2);
        QVERIFY(window->persons()->hasTemplates(0));
        QVERIFY(!window->persons()->hasTemplates(1));
        QCOMPARE(ticks(), QStringList({"Empfang", "Tor 'Süd'"}));
        // The heading has no check box and cannot be ticked.
        QListWidgetItem *heading = control<QListWidget>(window, "gbox")->item(0);
        QCOMPARE(heading->text(), QString("Geräte"));
        QVERIFY(!(heading->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!heading->data(Qt::CheckStateRole).isValid());
        window->setCurrentRow(1);
        QCOMPARE(ticks(), QStringList());
    }

    // Shown again, both windows read only what changed while they were
    // hidden; what the Kolv software changed meanwhile (it tells nobody)
    // shows, and what did not change shows as before.
    void shownAgainShowsWhatChangedWhileHidden_data()
    {
        QTest::addColumn<QString>("change");  // on the other connection, while both windows are hidden
        QTest::addColumn<QStringList>("persons");
        QTest::addColumn<bool>("marked");        // the first person has templates
        QTest::addColumn<QStringList>("ticks");  // of the first person / of the first terminal's persons
        QTest::addColumn<QString>("firstTerminal");
        QTest::newRow("nothing") << "" << QStringList{"3|Müller", "5|Abel"} << true << QStringList{"Empfang"}
                                 << "Büro 1. OG";
        QTest::newRow("a name") << "update fingerid set name='Möller' where pid=3" << QStringList{"3|Möller", "5|Abel"}
                                << true << QStringList{"Empfang"} << "Büro 1. OG";
        QTest::newRow("a person") << "insert into fingerid (pid,name) values (4,'Zorn')"
                                  << QStringList{"3|Müller", "4|Zorn", "5|Abel"} << true << QStringList{"Empfang"}
                                  << "Büro 1. OG";
        QTest::newRow("a template") << "delete from Fingerdata where pid=3" << QStringList{"3|Müller", "5|Abel"}
                                    << false << QStringList{"Empfang"} << "Büro 1. OG";
        QTest::newRow("an assignment") << "insert into fingerid_to_geraet (pid,geraet) values (3,'2')"
                                       << QStringList{"3|Müller", "5|Abel"} << true
                                       << QStringList{"Büro 1. OG", "Empfang"} << "Büro 1. OG";
        QTest::newRow("a terminal's name")
            << "update geraetetree set bezeichnung='Büro 2. OG' where typid='2'" << QStringList{"3|Müller", "5|Abel"}
            << true << QStringList{"Empfang"} << "Büro 2. OG";
    }
    void shownAgainShowsWhatChangedWhileHidden()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, persons);
        QFETCH(bool, marked);
        QFETCH(QStringList, ticks);
        QFETCH(QString, firstTerminal);
        person(3, "Müller", {1}, {"1"});
        person(5, "Abel", {}, {"2"});
        // Both opened from the main window's menu as the operator opens them,
        // the second person chosen by a click, both closed with Escape.
        Tgzuweisenform &terminals = rig->gzuweisenform();
        const auto openPersons = [&] { rig->triggerMenu("Zuweisen1"); };
        const auto openTerminals = [&] { rig->triggerMenu("Gertezuweisen1"); };
        QVERIFY(whileOpen(
            *window,
            [&] {
                QTableView *grid = control<QTableView>(window, "pgrid");
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(1, 1)).center());
                QCOMPARE(grid->currentIndex().row(), 1);
                QTest::keyClick(window, Qt::Key_Escape);
            },
            openPersons));
        QVERIFY(whileOpen(
            terminals, [&] { QTest::keyClick(&terminals, Qt::Key_Escape); }, openTerminals));
        QVERIFY(!window->isVisible() && !terminals.isVisible());
        if (!change.isEmpty())
            kolv->sql(change);
        QVERIFY(whileOpen(
            *window,
            [&] {
                QStringList listed;
                for (int row = 0; row < window->persons()->rowCount(); ++row)
                    listed << QString("%1|%2")
                                  .arg(window->persons()->person(row)->pid)
                                  .arg(window->persons()->person(row)->name);
                QCOMPARE(listed, persons);
                QCOMPARE(window->persons()->hasTemplates(0), marked);
                QCOMPARE(this->ticks(), ticks);
                QCOMPARE(control<QListWidget>(window, "gbox")->item(1)->text(), firstTerminal);
                QTest::keyClick(window, Qt::Key_Escape);
            },
            openPersons));
        QVERIFY(whileOpen(
            terminals,
            [&] {
                QListWidget *box = control<QListWidget>(&terminals, "gbox");
                QCOMPARE(box->item(0)->text(), firstTerminal);
                // Büro 1. OG (2) is first: person 5, and person 3 where assigned.
                QStringList ticked;
                const auto *model = terminals.persons();
                for (int i = 0; i < model->rowCount(); ++i)
                    if (model->index(i).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                        ticked << QString::number(model->person(i)->pid);
                const QStringList firstTerminalsPersons =
                    ticks.contains("Büro 1. OG") ? QStringList{"5", "3"} : QStringList{"5"};
                QCOMPARE(ticked, firstTerminalsPersons);
                QTest::keyClick(&terminals, Qt::Key_Escape);
            },
            openTerminals));
    }

    void tickAndUntickAreStoredAndSeenFromTheOtherWindow()
    {
        person(3, "Müller", {1}, {});
        show();
        control<QListWidget>(window, "gbox")->item(3)->setCheckState(Qt::Checked);  // Halle 2
        QVERIFY(rig->station().DataChanged);
        QCOMPARE(kolv->rows("select pid, geraet from fingerid_to_geraet"), QStringList({"3|5"}));
        QCOMPARE(kolv->rows("select pid, geraet, action from fingerstatus"), QStringList({"3|5|+"}));

        Tgzuweisenform &terminals = terminalWindow();
        control<QListWidget>(&terminals, "gbox")->setCurrentRow(2);  // Halle 2
        QAbstractItemModel *persons = control<QTableView>(&terminals, "pbox")->model();
        QCOMPARE(persons->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        persons->setData(persons->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        QCOMPARE(kolv->value("select count(*) from fingerid_to_geraet").toInt(), 0);
        QCOMPARE(kolv->rows("select action from fingerstatus order by id"), QStringList({"+", "-"}));
        show();
        QCOMPARE(ticks(), QStringList());
    }

    void emptyGridStoresNothing()
    {
        show();
        control<QListWidget>(window, "gbox")->item(1)->setCheckState(Qt::Checked);
        chooseOnCurrentRow(QStringLiteral("Eintrag löschen"));
        chooseOnCurrentRow(QStringLiteral("Eintrag bearbeiten"));
        chooseOnCurrentRow(QStringLiteral("Neu scannen"));
        QCOMPARE(kolv->value("select count(*) from fingerid_to_geraet").toInt(), 0);
        QCOMPARE(kolv->value("select count(*) from fingerstatus").toInt(), 0);
        QVERIFY(rig->ui.questions.isEmpty());
        QVERIFY(!rig->station().DataChanged);
    }

    void sortingAndSearch()
    {
        person(1, "Zander", {}, {});
        person(2, "MÜLLER", {}, {});
        person(3, "Abel", {}, {});
        person(4, "Özdemir", {}, {});
        person(5, "xaver", {}, {});
        show();
        QHeaderView *header = control<QTableView>(window, "pgrid")->horizontalHeader();
        const auto clickTitle = [header](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        clickTitle(2);  // "OK": no field, no sorting
        QCOMPARE(window->SortField, QString("pid"));
        QVERIFY(rig->ui.messages.isEmpty());
        clickTitle(1);
        QStringList names;
        for (int i = 0; i < window->persons()->rowCount(); ++i)
            names << window->persons()->person(i)->name;
        QCOMPARE(names, QStringList({"Abel", "MÜLLER", "Özdemir", "xaver", "Zander"}));
        // "OK" while sorted by name: still no sorting, the name order and its
        // coloured title stay, and the search still goes by name.
        window->setCurrentRow(3);
        const QList<QColor> titles = {window->persons()->titleColour(0), window->persons()->titleColour(1),
                                      window->persons()->titleColour(2)};
        QCOMPARE(titles.mid(0, 2), QList<QColor>({PersonModel::Silver, PersonModel::SkyBlue}));
        clickTitle(2);
        QCOMPARE(window->SortField, QString("name"));
        QCOMPARE(window->persons()->person(0)->name, QString("Abel"));
        QCOMPARE(window->persons()->person(4)->name, QString("Zander"));
        QCOMPARE(QList<QColor>({window->persons()->titleColour(0), window->persons()->titleColour(1),
                                window->persons()->titleColour(2)}),
                 titles);
        QCOMPARE(window->currentRow(), 3);
        typeText(control<QLineEdit>(window, "search"), "mü");
        QCOMPARE(window->persons()->person(window->currentRow())->name, QString("MÜLLER"));
        control<QLineEdit>(window, "search")->clear();
        typeText(control<QLineEdit>(window, "search"), "ÖZ");
        QCOMPARE(window->persons()->person(window->currentRow())->name, QString("Özdemir"));

        // The other window lists the persons in the same order.
        Tgzuweisenform &terminals = terminalWindow();
        QStringList listed;
        const QAbstractItemModel *people = control<QTableView>(&terminals, "pbox")->model();
        for (int i = 0; i < people->rowCount(); ++i)
            listed << people->index(i, 0).data().toString();
        QCOMPARE(listed, names);
    }

    // Every list row is taller than the ink of a line with capital umlauts and
    // descenders, so the dots of "Ä" never touch the row above.
    void rowsLeaveRoomForUmlautDots()
    {
        person(1, "Ärger", {}, {"1"});
        person(2, "Öztürk", {}, {});
        person(3, "Übel jung", {}, {});
        show();
        Tgzuweisenform &terminals = terminalWindow();
        control<QListWidget>(&terminals, "gbox")->setCurrentRow(0);
        const QString ink = QStringLiteral("ÄÖÜgjpq");
        for (QAbstractItemView *list : std::initializer_list<QAbstractItemView *>{
                 control<QTableView>(&terminals, "pbox"), control<QListWidget>(&terminals, "gbox"),
                 control<QListWidget>(window, "gbox")}) {
            QVERIFY(list->model()->rowCount() >= 3);
            for (int row = 0; row < 3; ++row) {
                const QModelIndex item = list->model()->index(row, 0);
                const int height = list->visualRect(item).height();
                const QFont font = qvariant_cast<QFont>(item.data(Qt::FontRole));
                const int inkHeight = QFontMetrics(font).tightBoundingRect(ink).height();
                QVERIFY2(height >= inkHeight + 2, qPrintable(QString("%1, row %2: %3 px for %4 px of ink")
                                                                 .arg(list->objectName())
                                                                 .arg(row)
                                                                 .arg(height)
                                                                 .arg(inkHeight)));
            }
        }
    }

    // The name fills the grid so that the marks stay in view, and the operator
    // can still drag the name and "OK" columns wider or narrower.
    void nameAndOkColumnsResizeByDragging()
    {
        person(1, "Maximiliane-Walburga Überreiter-Hohenzollernschmid", {1}, {});
        show();
        QTableView *grid = control<QTableView>(window, "pgrid");
        QHeaderView *header = grid->horizontalHeader();
        QCOMPARE(header->length(), grid->viewport()->width());
        const int name = header->sectionSize(1), ok = header->sectionSize(2);

        auto drag = [header](int section, int dx) {
            // The grip sits on the section's right edge.
            const QPoint from(header->sectionViewportPosition(section) + header->sectionSize(section) - 1,
                              header->height() / 2);
            QTest::mouseMove(header->viewport(), from);
            QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
            QTest::mouseMove(header->viewport(), from + QPoint(dx / 2, 0));
            QTest::mouseMove(header->viewport(), from + QPoint(dx, 0));
            QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
        };
        drag(1, -40);
        QCOMPARE(header->sectionSize(1), name - 40);
        drag(2, 60);
        QCOMPARE(header->sectionSize(2), ok + 60);
        // Wider than the grid now: the scroll bar that appears leaves the operator's widths alone.
        QCOMPARE(header->sectionSize(1), name - 40);

        // A wider window gives the name the room again.
        window->resize(window->width() + 100, window->height());
        QCoreApplication::processEvents();
        QCOMPARE(header->length(), grid->viewport()->width());
        QCOMPARE(header->sectionSize(2), ok + 60);
    }

    void deleteAsksAndMovesToNeighbour()
    {
        person(3, "A", {1}, {"1"});
        person(5, "B", {1}, {});
        show();
        // Chosen from the grid's context menu, opened on the person's row.
        const auto deleteFirstRow = [this] {
            QTableView *grid = control<QTableView>(window, "pgrid");
            QVERIFY(chooseFromContextMenu(grid->viewport(), grid->visualRect(window->persons()->index(0, 1)).center(),
                                          QStringLiteral("Eintrag löschen")));
        };
        rig->ui.setNextAnswer(false);
        deleteFirstRow();
        QCOMPARE(rig->ui.defaults.value(0), OperatorUi::Default::No);
        QCOMPARE(kolv->value("select count(*) from fingerid").toInt(), 2);
        rig->ui.setNextAnswer(true);
        deleteFirstRow();
        QCOMPARE(rig->ui.questions.last(), QString("Eintrag wirklich löschen ??"));
        QCOMPARE(kolv->rows("select pid from fingerid"), QStringList({"5"}));
        QCOMPARE(kolv->value("select count(*) from fingerstatus where pid=3 and action='-'").toInt(), 5);
        QCOMPARE(window->persons()->person(window->currentRow())->pid, 5);
        QVERIFY(!rig->station().DataChanged);
    }

    void nameOnlyChangeWritesOnlyThePerson()
    {
        person(3, "Meier", {1}, {"1"});
        show();
        edit([this] { control<QLineEdit>(chdata, "nameedit")->setText("Meyer"); }, true);
        QCOMPARE(kolv->rows("select pid, name from fingerid"), QStringList({"3|Meyer"}));
        QCOMPARE(kolv->value("select count(*) from fingerstatus").toInt(), 0);
        QCOMPARE(window->persons()->person(0)->name, QString("Meyer"));
    }

    void numberChangeJournalsOldThenNew()
    {
        person(3, "Meier", {1}, {"1", "4"});
        show();
        window->renumberPause = [this] { rig->clock.set(rig->clock.now().addSecs(1)); };
        rig->clock.set(QDateTime(QDate(2011, 1, 31), QTime(8, 5, 9)));
        edit([this] { control<QLineEdit>(chdata, "nredit")->setText("4711"); }, true);
        QCOMPARE(rig->ui.messages, QStringList());
        QCOMPARE(kolv->rows("select pid, geraet, action, postet from fingerstatus order by id"),
                 QStringList({"3|1|-|2011-01-31 08:05:09", "3|4|-|2011-01-31 08:05:09", "4711|1|+|2011-01-31 08:05:10",
                              "4711|4|+|2011-01-31 08:05:10"}));
        QCOMPARE(window->persons()->person(0)->pid, 4711);
        QVERIFY(window->persons()->hasTemplates(0));
        show();
        QCOMPARE(ticks(), QStringList({"Empfang", "Tor 'Süd'"}));
    }

    void realPauseSeparatesTheRows()
    {
        rig->clock.clear();
        window->renumberPause = realRenumberPause;
        person(3, "Meier", {1}, {"1"});
        show();
        edit([this] { control<QLineEdit>(chdata, "nredit")->setText("8"); }, true);
        const QStringList postet = kolv->rows("select postet from fingerstatus order by id");
        QCOMPARE(postet.size(), 2);
        const auto at = [](const QString &t) {
            return QDateTime::fromString(t.left(11) + "00:00:00", "yyyy-MM-dd hh:mm:ss")
                .addSecs(t.mid(11, 2).toInt() * 3600 + t.mid(14, 2).toInt() * 60 + t.mid(17, 2).toInt());
        };
        QVERIFY(at(postet[0]).secsTo(at(postet[1])) >= 1);
    }

    void takenOrBadNumberRefusedWhileTheDialogIsOpen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("taken") << "5"
                               << "Personalid ist schon Schulz zugeordnet";
        QTest::newRow("not a number") << "12a"
                                      << "'12a' ist kein gültiger Integerwert für Feld 'PID'";
    }
    void takenOrBadNumberRefusedWhileTheDialogIsOpen()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        person(3, "Meier", {1}, {"1"});
        person(5, "Schulz", {}, {});
        show();
        bool stayedOpen = false;
        QString nameKept;
        QStringList written;
        edit(
            [&] {
                retype(control<QLineEdit>(chdata, "nredit"), typed);
                retype(control<QLineEdit>(chdata, "nameedit"), "Meier-Lüdenscheid");
                QTest::mouseClick(control<QPushButton>(chdata, "BitBtn1"), Qt::LeftButton);
                stayedOpen = chdata->isVisible();
                nameKept = control<QLineEdit>(chdata, "nameedit")->text();
                written = kolv->rows("select pid, name from fingerid order by pid");
                retype(control<QLineEdit>(chdata, "nredit"), "7");
            },
            true);
        QCOMPARE(rig->ui.messages, QStringList({message}));
        QVERIFY(stayedOpen);
        QCOMPARE(nameKept, QString("Meier-Lüdenscheid"));
        QCOMPARE(written, QStringList({"3|Meier", "5|Schulz"}));
        // Corrected in the same dialog: stored with the name typed before.
        QCOMPARE(kolv->rows("select pid, name from fingerid order by pid"),
                 QStringList({"5|Schulz", "7|Meier-Lüdenscheid"}));
        QCOMPARE(kolv->rows("select pid from fingerid_to_geraet"), QStringList({"7"}));
    }

    void renumberFailingRollsBackAndKeepsTheGrid()
    {
        person(3, "Meier", {1}, {"1"});
        show();
        kolv->refuse("insert", "fingerstatus", "new.action='+'", "gesperrt");
        edit([this] { retype(control<QLineEdit>(chdata, "nredit"), "4711"); }, true);
        QCOMPARE(rig->ui.messages.size(), 1);
        QVERIFY2(rig->ui.messages[0].contains("gesperrt"), qPrintable(rig->ui.messages[0]));
        QCOMPARE(kolv->rows("select pid from fingerid"), QStringList({"3"}));
        QCOMPARE(kolv->value("select count(*) from fingerstatus").toInt(), 0);
        QCOMPARE(window->persons()->person(0)->pid, 3);
    }

    // The change dialog opened for one person after another: the finger
    // chosen for the first is not chosen for the second, so "<" waits for
    // the operator's own click instead of moving a template at once.
    void changeDialogStartsWithoutAChosenFinger()
    {
        person(3, "Meier", {1}, {});
        person(5, "Abel", {2}, {});
        show();
        bool readyForFirst = false, readyForSecond = true;
        QColor six;
        edit(
            [&] {
                pickFinger(6);
                readyForFirst = control<QPushButton>(chdata, "Button1")->isEnabled();
            },
            false);
        QTableView *grid = control<QTableView>(window, "pgrid");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
        QCOMPARE(window->persons()->person(window->currentRow())->pid, 5);
        edit(
            [&] {
                readyForSecond = control<QPushButton>(chdata, "Button1")->isEnabled();
                const Tfinger *f = scanform->Fingers.byNumber(6);
                six = QColor(control<HandPictureBox>(chdata, "fingerpaint")
                                 ->grab()
                                 .toImage()
                                 .pixel(f->Region.centreX(), f->Region.Top + 30));
                clickThroughWindow(control<QPushButton>(chdata, "Button1"));
            },
            false);
        QVERIFY(readyForFirst);
        QVERIFY(!readyForSecond);
        QCOMPARE(six, QColor(255, 255, 255));
        QCOMPARE(kolv->rows("select pid, fid from fingerdata order by pid"), (QStringList{"3|1", "5|2"}));
    }

    void changeDialogMarksSurviveRepaints()
    {
        person(3, "Meier", {1, 3}, {});
        show();
        QList<QColor> first, again;
        edit(
            [&] {
                pickFinger(6);
                QVERIFY(control<HandPictureBox>(chdata, "fingerpaint")->hasPicture());
                for (QList<QColor> *seen : {&first, &again}) {
                    const QImage picture = control<HandPictureBox>(chdata, "fingerpaint")->grab().toImage();
                    for (int n : {1, 2, 3, 6}) {
                        const Tfinger *f = scanform->Fingers.byNumber(n);
                        // Below the number, which is drawn near the region's top.
                        *seen << QColor(picture.pixel(f->Region.centreX(), f->Region.Top + 30));
                    }
                }
            },
            false);
        const QList<QColor> expected{QColor(255, 255, 0), QColor(255, 255, 255), QColor(255, 255, 0),
                                     QColor(0, 0, 255)};
        QCOMPARE(first, expected);
        QCOMPARE(again, expected);
    }

    // "<" announces the move itself, in its own transaction, whatever closes
    // the dialog: "Abbrechen" keeps the move and its "+" rows, OK adds no
    // second announcement of the same move. The Kolv service then puts the
    // template on the terminal under its new finger.
    void fingerMoveThenCancelOrOk_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("Abbrechen") << false;
        QTest::newRow("OK") << true;
    }
    void fingerMoveThenCancelOrOk()
    {
        QFETCH(bool, ok);
        person(3, "Meier", {1}, {"1"});
        show();
        edit(
            [this] {
                pickFinger(6);
                pickStored(0);
                clickThroughWindow(control<QPushButton>(chdata, "Button1"));
                QVERIFY(chdata->FingerChanged);
                // The picture follows at once: finger 1 has no template now,
                // finger 6, still the one clicked, has it.
                const QImage picture = control<HandPictureBox>(chdata, "fingerpaint")->grab().toImage();
                const auto colourOf = [&](int n) {
                    const Tfinger *f = scanform->Fingers.byNumber(n);
                    return QColor(picture.pixel(f->Region.centreX(), f->Region.Top + 30));
                };
                QCOMPARE(colourOf(1), QColor(255, 255, 255));
                QCOMPARE(colourOf(6), QColor(0, 0, 255));
                QCOMPARE(control<QListWidget>(chdata, "fbox")->currentItem()->text(), QString("6"));
            },
            ok);
        QCOMPARE(rig->ui.messages, QStringList());
        QCOMPARE(kolv->rows("select fid from fingerdata where pid=3"), QStringList({"6"}));
        QCOMPARE(kolv->rows("select pid, geraet, action from fingerstatus"), QStringList({"3|1|+"}));
        // Opened again, only the name changed: the move of the last opening
        // is not announced again.
        edit(
            [this] {
                QVERIFY(!chdata->FingerChanged);
                retype(control<QLineEdit>(chdata, "nameedit"), "Meyer");
            },
            true);
        QCOMPARE(kolv->rows("select name from fingerid where pid=3"), QStringList({"Meyer"}));
        QCOMPARE(kolv->rows("select pid, geraet, action from fingerstatus"), QStringList({"3|1|+"}));

        kolv->sql("insert into ini (schluessel, wert) values ('PELVAR_DOUPDATE', '1')");
        QProcess service;
        service.start(SimControl::binDir() + "/kolv-service", {kolv->dir(), "--once"});
        QVERIFY(service.waitForFinished(30000));
        QCOMPARE(service.exitCode(), 0);
        QCOMPARE(kolv->rows("select geraet, pid, fid from service_terminal_store"), QStringList({"1|3|6"}));
    }

    void movedFingerComesBackOnItsNewNumberInARescan()
    {
        person(3, "Meier", {1}, {});
        for (int scan = 1; scan <= 2; ++scan)
            kolv->sql("insert into Fingerdata_archiv (PID,FID,Scannumber,score,selected,fingerselected,fdata) "
                      "values (3,1,?,50,?,true,?)",
                      {scan, scan == 1, QByteArray(216, char(1))});
        show();
        edit(
            [this] {
                // Finger 6 clicked on the picture, the stored entry chosen, "<".
                pickFinger(6);
                pickStored(0);
                clickThroughWindow(control<QPushButton>(chdata, "Button1"));
            },
            true);
        QCOMPARE(kolv->rows("select fid from fingerdata where pid=3"), QStringList({"6"}));
        int onSix = -1, onOne = -1;
        chooseOnCurrentRow(QStringLiteral("Neu scannen"), [&] {
            QTimer::singleShot(0, this, [&] {
                onSix = scanform->Fingers.byNumber(6)->ScanCount;
                onOne = scanform->Fingers.byNumber(1)->ScanCount;
                clickThroughWindow(control<QPushButton>(scanform, "BitBtn2"));
            });
        });
        QCOMPARE(onSix, 2);
        QCOMPARE(onOne, 0);
        // Leaving the rescan without new scans asks nothing.
        QVERIFY(rig->ui.questions.isEmpty());
    }

    // The save of a rescan journals the person's terminals in its own
    // transaction; the window then shows the green tick.
    void rescanJournalsTickedTerminalsAndRefreshesMarks()
    {
        person(3, "Meier", {}, {"4"});
        show();
        QVERIFY(!window->persons()->hasTemplates(0));
        TsaveidForm &transfer = rig->saveidform();
        bool transferShown = false;
        chooseOnCurrentRow(QStringLiteral("Neu scannen"), [&] {
            QTimer::singleShot(0, this, [&] {
                QCOMPARE(control<QLineEdit>(scanform, "pidedit")->text(), QString("3"));
                QVERIFY(scanform->RescanMode);
                rig->scanned(2, 50);
                scanform->RankFingers();
                transferShown = whileOpen(
                    transfer,
                    [&] {
                        rig->ui.setNextAnswer(true);  // one finger only: go on
                        clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1"));
                    },
                    [&] { clickThroughWindow(control<QPushButton>(scanform, "BitBtn1")); });
                if (scanform->isVisible()) {
                    rig->ui.setNextAnswer(true);
                    scanform->reject();
                }
            });
        });
        QVERIFY(transferShown);
        QCOMPARE(rig->ui.messages, QStringList());
        QCOMPARE(kolv->rows("select pid, fid from Fingerdata"), QStringList({"3|2"}));
        QCOMPARE(kolv->rows("select pid, geraet, action from fingerstatus"), QStringList({"3|4|+"}));
        QVERIFY(window->persons()->hasTemplates(0));
        QCOMPARE(window->currentRow(), 0);
    }

    // A rescan that cannot load every stored scan ends as it opens: one
    // message, the dialog closes by itself and nothing stored is rewritten
    // or journalled. A template that cannot be one is named with its
    // person and finger; a read that fails part-way (the fifth row here)
    // gives the driver's text, and the scans read before it are not taken
    // for all of them.
    void rescanThatCannotLoadEveryScanChangesNothing_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("message");
        QTest::newRow("unusable template") << "unusable"
                                           << "Finger 1, Scan 1: 2 Bytes, Datentyp 1";
        QTest::newRow("archive read fails at the fifth scan") << "archive"
                                                              << "";
        QTest::newRow("template read fails at the fifth finger") << "templates"
                                                                 << "";
    }
    void rescanThatCannotLoadEveryScanChangesNothing()
    {
        QFETCH(QString, breakage);
        QFETCH(QString, message);
        if (breakage == "unusable") {
            person(3, "Meier", {1}, {"4"});
            kolv->sql(
                "insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,selected,fdata) values (3,1,1,1,true,?)",
                {QByteArray::fromHex("0102")});
        } else if (breakage == "archive") {
            stored::insertPerson(*kolv, {3, "Meier", {1, 2, 3}, 3, {"4"}});
        } else {
            person(3, "Meier", {1, 2, 3, 4, 5, 6}, {"4"});
        }
        const QStringList before = stored::templates(*kolv, "Fingerdata_archiv") +
                                   stored::templates(*kolv, "Fingerdata") +
                                   kolv->rows("select * from Fingerdata_archiv order by FID, Scannumber");
        if (breakage == "archive")
            kolv->failReading("Fingerdata_archiv",
                              {"PID", "FID", "Scannumber", "Datatype", "score", "ranking", "selected", "fingerselected",
                               "bestscanindex", "fdata"},
                              "fdata", "FID = 2 and Scannumber = 2");
        else if (breakage == "templates")
            kolv->failReading("Fingerdata", {"PID", "FID", "Datatype", "fdata"}, "fdata", "FID = 5");
        show();
        bool stillOpen = false;
        // Gone with the test, so that it never fires into a later one.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&] {
            if (scanform->isVisible()) {
                stillOpen = true;
                scanform->accept();
            }
        });
        guard.start(3000);
        chooseOnCurrentRow(QStringLiteral("Neu scannen"));
        QVERIFY(!stillOpen);
        QCOMPARE(rig->ui.messages.size(), 1);
        if (!message.isEmpty())
            QVERIFY2(rig->ui.messages[0].contains("Person 3") && rig->ui.messages[0].contains(message),
                     qPrintable(rig->ui.messages[0]));
        else
            QVERIFY2(rig->ui.messages[0].contains(kolv->onServer() ? "division by zero" : "integer overflow"),
                     qPrintable(rig->ui.messages[0]));
        if (breakage == "archive")
            kolv->readRowsAgain("Fingerdata_archiv");
        else if (breakage == "templates")
            kolv->readRowsAgain("Fingerdata");
        QCOMPARE(stored::templates(*kolv, "Fingerdata_archiv") + stored::templates(*kolv, "Fingerdata") +
                     kolv->rows("select * from Fingerdata_archiv order by FID, Scannumber"),
                 before);
        QCOMPARE(kolv->value("select count(*) from fingerstatus").toInt(), 0);
        QVERIFY(!rig->station().DataChanged);
    }

    // The assignments of a person ("Personen zuweisen") or of a terminal
    // ("Geräte zuweisen") that cannot be read whole are not shown in part:
    // the operator is told, and no tick stands for the rows read before the
    // one that failed, nor for the person or terminal shown before. Readable
    // again, they show whole.
    void assignmentsFailingPartWayShowNoPart_data()
    {
        QTest::addColumn<bool>("byTerminal");
        QTest::addColumn<QString>("column");   // the one the read selects, not the one it looks up by
        QTest::addColumn<QString>("failing");  // the rows of fingerid_to_geraet where it cannot be read
        QTest::newRow("the person's terminals") << false << "geraet"
                                                << "pid = 5 and geraet = '4'";
        QTest::newRow("the terminal's persons") << true << "pid"
                                                << "pid = 5 and geraet = '5'";
    }
    void assignmentsFailingPartWayShowNoPart()
    {
        QFETCH(bool, byTerminal);
        QFETCH(QString, column);
        QFETCH(QString, failing);
        for (int pid = 1; pid <= 8; ++pid)
            person(pid, QString("Person %1").arg(pid), {1}, {"1", "2", "4", "5", "6"});
        Tgzuweisenform *terminals = nullptr;
        const auto ticked = [&] {
            int n = 0;
            if (terminals) {
                QAbstractItemModel *persons = control<QTableView>(terminals, "pbox")->model();
                for (int row = 0; row < persons->rowCount(); ++row)
                    n += persons->index(row, 0).data(Qt::CheckStateRole).toInt() == int(Qt::Checked);
            } else {
                n = int(ticks().size());
            }
            return n;
        };
        // Row 0 is readable (person 1, terminal Büro 1. OG); the one of
        // person 5 and Halle 2 (row 2) is not.
        const auto choose = [&](int row) {
            if (terminals) {
                control<QListWidget>(terminals, "gbox")->setCurrentRow(row == 0 ? 0 : 2);
            } else {
                QTableView *grid = control<QTableView>(window, "pgrid");
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(row, 1)).center());
            }
        };
        kolv->failReading("fingerid_to_geraet", {"pid", "geraet"}, column, failing);
        if (byTerminal)
            terminals = &terminalWindow();
        else
            show();
        choose(0);
        QCOMPARE(ticked(), byTerminal ? 8 : 5);
        QCOMPARE(rig->ui.messages, QStringList());
        choose(4);
        QCOMPARE(rig->ui.messages.size(), 1);
        QVERIFY2(rig->ui.messages[0].contains(kolv->onServer() ? "division by zero" : "integer overflow"),
                 qPrintable(rig->ui.messages[0]));
        QCOMPARE(ticked(), 0);
        kolv->readRowsAgain("fingerid_to_geraet");
        choose(0);
        choose(4);
        QTRY_COMPARE(ticked(), byTerminal ? 8 : 5);
        QCOMPARE(rig->ui.messages.size(), 1);
    }

    // A list of persons that cannot be read whole is not shown in part: the
    // operator is told, and neither window offers the persons read before
    // the row that failed.
    void personListFailingPartWayShowsNoPart()
    {
        for (int pid = 1; pid <= 8; ++pid)
            person(pid, QString("Person %1").arg(pid), {1}, {"1"});
        kolv->failReading("fingerid", {"pid", "name"}, "name", "pid = 5");
        show();
        QCOMPARE(rig->ui.messages.size(), 1);
        QCOMPARE(window->persons()->rowCount(), 0);
        window->hide();
        Tgzuweisenform &terminals = terminalWindow();
        QCOMPARE(rig->ui.messages.size(), 2);
        QCOMPARE(control<QTableView>(&terminals, "pbox")->model()->rowCount(), 0);
        terminals.hide();
        kolv->readRowsAgain("fingerid");
        show();
        QCOMPARE(window->persons()->rowCount(), 8);
        QCOMPARE(rig->ui.messages.size(), 2);
    }

    // Numbers other software left in fingerid, fingerdata and the assignments.
    // A value that is not a 32-bit integer shows as an error, never as the
    // number it would wrongly read as (alias, a person of its own here with
    // nothing stored), and no action treats it as a number. Integral values
    // the column holds as integers ("'007'", the extremes) read as themselves.
    void storedNumbersThatAreNoPersonnelNumbers_data()
    {
        QTest::addColumn<QString>("stored");  // an SQL literal
        QTest::addColumn<QString>("shown");   // the PID cell
        QTest::addColumn<int>("alias");       // what a careless read would make of it
        QTest::newRow("too wide") << "99999999999"
                                  << "" << 1215752191;
        QTest::newRow("one past the range") << "2147483648"
                                            << "" << int(INT32_MIN);
        QTest::newRow("word") << "'zwei'"
                              << "" << 0;
        QTest::newRow("blob") << "x'0102'"
                              << "" << 0;
        QTest::newRow("fraction") << "3.7"
                                  << "" << 3;
        QTest::newRow("empty text") << "''"
                                    << "" << 0;
        QTest::newRow("digits as text, leading zeros") << "'007'"
                                                       << "7" << -1;
        QTest::newRow("negative") << "-5"
                                  << "-5" << -1;
        QTest::newRow("lowest") << "-2147483648"
                                << "-2147483648" << -1;
    }
    void storedNumbersThatAreNoPersonnelNumbers()
    {
        if (kolv->onServer())
            QSKIP("the server's integer columns hold integers only");
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(int, alias);
        kolv->sql("insert into fingerid (pid,name) values (" + stored + ",'Fremd')");
        kolv->sql("insert into Fingerdata (PID,FID,fdata) values (" + stored + ",1,?)", {QByteArray(216, '\1')});
        kolv->sql("insert into fingerid_to_geraet (pid,geraet) values (" + stored + ",'1')");
        if (alias != -1)
            person(alias, "Alias", {}, {});
        show();
        const auto rowOf = [this](const QString &name) {
            for (int i = 0; i < window->persons()->rowCount(); ++i)
                if (window->persons()->person(i)->name == name)
                    return i;
            return -1;
        };
        const int row = rowOf("Fremd");
        QVERIFY(row >= 0);
        QTableView *grid = control<QTableView>(window, "pgrid");
        const QModelIndex cell = window->persons()->index(row, 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QCOMPARE(window->currentRow(), row);
        if (!shown.isEmpty()) {
            QCOMPARE(cell.data().toString(), shown);
            QVERIFY(window->persons()->hasTemplates(row));
            QCOMPARE(ticks(), QStringList({"Empfang"}));
            return;
        }
        QCOMPARE(cell.data().toString(), QString("Fehler: ungültige PID"));
        QVERIFY(!window->persons()->hasTemplates(row));
        QCOMPARE(ticks(), QStringList());
        const int aliasRow = rowOf("Alias");
        QVERIFY(!window->persons()->hasTemplates(aliasRow));
        window->setCurrentRow(aliasRow);
        QCOMPARE(ticks(), QStringList());

        // Every action on the row is refused with the same message, and nothing is written.
        const QStringList before = kolv->rows("select pid, name from fingerid order by name") +
                                   kolv->rows("select pid, geraet from fingerid_to_geraet");
        const QString refusal = "Die gespeicherte Personalid von 'Fremd' ist keine gültige Ganzzahl - "
                                "bitte in der Quorvel-Kolv Software korrigieren";
        window->setCurrentRow(row);
        control<QListWidget>(window, "gbox")->item(3)->setCheckState(Qt::Checked);
        QCOMPARE(ticks(), QStringList());
        chooseOnCurrentRow(QStringLiteral("Eintrag löschen"));
        chooseOnCurrentRow(QStringLiteral("Eintrag bearbeiten"));
        chooseOnCurrentRow(QStringLiteral("Neu scannen"));
        QCOMPARE(rig->ui.messages, QStringList(4, refusal));
        QVERIFY(rig->ui.questions.isEmpty());
        QVERIFY(!chdata->isVisible() && !scanform->isVisible());

        // "Geräte zuweisen" marks the row and offers no tick for it.
        Tgzuweisenform &terminals = terminalWindow();
        control<QListWidget>(&terminals, "gbox")->setCurrentRow(1);  // Empfang
        QAbstractItemModel *people = control<QTableView>(&terminals, "pbox")->model();
        QModelIndex fremd, other;
        for (int i = 0; i < people->rowCount(); ++i)
            (people->index(i, 0).data().toString().startsWith("Fremd") ? fremd : other) = people->index(i, 0);
        QCOMPARE(fremd.data().toString(), QString("Fremd (Fehler: ungültige PID)"));
        QVERIFY(!(fremd.flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(fremd.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(other.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QTableView *list = control<QTableView>(&terminals, "pbox");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(fremd).topLeft() + QPoint(8, list->visualRect(fremd).height() / 2));
        people->setData(fremd, Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(rig->ui.messages.size(), 5);
        QCOMPARE(rig->ui.messages.last(), refusal);
        QCOMPARE(kolv->rows("select pid, name from fingerid order by name") +
                     kolv->rows("select pid, geraet from fingerid_to_geraet"),
                 before);
        QCOMPARE(kolv->value("select count(*) from fingerstatus").toInt(), 0);
        QVERIFY(!rig->station().DataChanged);
    }
};

QTEST_MAIN(TestPersonAssign)
#include "tst_personassign.moc"
