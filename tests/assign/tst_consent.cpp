/*
 * Tests the consent rule that decides when fingers may be captured, the saving of a consent
 * together with an enrolment, and revocation of a consent. The tests run at three levels: the pure
 * rule functions, the store calls on the Kolv database, and the real station windows on the
 * simulated module. Before each test, init builds a fresh StationRig, resets the simulator and
 * fixes the clock at 13.12.2026 09:30; cleanup destroys the rig afterwards. The helpers write rows
 * straight into the tables through the Kolv fixture. They read results back as pipe-joined
 * strings, so each check compares plain string lists.
 */
#include "assign/consentlists.h"
#include "assign/personmaintenance.h"
#include "assign/personmodel.h"
#include "assign/personreport.h"
#include "assign/personreportpdf.h"
#include "assign/tzuweisungsform.h"
#include "data/changewatch.h"
#include "data/consent.h"
#include "data/dberror.h"
#include "data/personnelnumber.h"
#include "data/tdbini.h"
#include "data/trailschema.h"
#include "enrol/consentform.h"
#include "enrol/consentstep.h"
#include "enrol/duplicatecheck.h"
#include "enrol/enrolmentstore.h"
#include "enrol/teinwilligungform.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "tests/support/handfixture.h"
#include "tests/support/simcontrol.h"
#include "tests/support/stationrig.h"
#include "tests/support/windowinput.h"
#include "ui/handpicturebox.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using data::ConsentState;
using data::LegalBasis;
using enrol::ConsentNeed;

// Consent before capture and its revocation: the rule the dialog and the
// store share, the store and the revocation on both engines, and the real
// windows on the simulated module.
class TestConsent : public QObject
{
    Q_OBJECT

    SimControl sim;
    // Each test gets a new rig from init and loses it in cleanup, so every helper below that
    // dereferences it is valid only between those two slots.
    std::unique_ptr<StationRig> rig;

    KolvFixture &kolv() { return rig->kolv; }
    Tdm &dm() { return *rig->station().dm; }
    // Tests that never call this run under whatever legal basis the rig's fresh settings hold.
    void setBasis(const QString &basis) { rig->settings().WriteString("PELVAR", "RECHTSGRUNDLAGE", basis); }
    int count(const QString &sql, const QVariantList &values = {}) { return kolv().value(sql, values).toInt(); }
    // Each row reads as "pid|art|datum|formular" in insert order; a consent without a form number
    // ends in an empty field, e.g. "7|erteilt|2020-05-04|".
    QStringList consentRows(int32_t pid)
    {
        return kolv().rows("select pid, art, datum, formular from pelvar_einwilligung where pid=? order by id", {pid});
    }
    QStringList trailActions(int32_t pid)
    {
        // Only the table name is spliced into the SQL; the pid stays a bound value.
        return kolv().rows(QStringLiteral("select aktion from %1 where pid=? order by id").arg(data::trailTable()),
                           {pid});
    }
    // A stored person with templates on the fingers, two archived scans
    // each, the terminals, and optionally a consent event.
    void person(int32_t pid, const QString &name, QList<int> fids, QStringList terminals)
    {
        // Writes the person row first, then the per-finger rows, then the assignments; no
        // fingerstatus rows are written.
        kolv().sql("insert into fingerid (pid,name) values (?,?)", {pid, name});
        for (int f : fids) {
            // Each template body is 216 bytes of the finger number, so different fingers have
            // different bodies.
            kolv().sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,1,?)",
                       {pid, f, QByteArray(216, char(f))});
            // Two archive scans per finger, only scan 1 marked selected.
            for (int s = 1; s <= 2; ++s)
                kolv().sql("insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,ranking,selected,"
                           "fingerselected,bestscanindex,fdata) values (?,?,?,1,50,1,?,true,1,?)",
                           {pid, f, s, s == 1, QByteArray(216, char(f))});
        }
        for (const QString &t : terminals)
            kolv().sql("insert into fingerid_to_geraet (pid,geraet) values (?,?)", {pid, t});
    }
    void consentEvent(int32_t pid, const char *art, const QString &date)
    {
        // The fixed UTC time, station "S" and account "K" are what the report check expects in
        // "erfasst 01.01.2020 00:00:00 (UTC) an S von K"; the form number is left out, so it reads
        // back empty.
        kolv().sql("insert into pelvar_einwilligung (pid,art,datum,zeit_utc,station,konto) values (?,?,?,"
                   "'2020-01-01 00:00:00','S','K')",
                   {pid, QString::fromLatin1(art), date});
    }

    // An enrolment of finger 2 (three scans) as the dialog hands it to the save.
    struct Enrolment
    {
        FingerList fingers;
        ScanList scans;
        Enrolment()
        {
            Tfinger &f = *fingers.byNumber(2);
            f.ScanCount = 3;
            f.BestScan = 1;
            f.Selected = true;
            for (int n = 0; n < 3; ++n) {
                auto scan = std::make_unique<Tscan>();
                scan->FingerNo = 2;
                scan->ScanIndex = n;
                scan->TemplateLength = TEMPLATE_SIZE;
                // Bytes 0x30, 0x31 and 0x32 give the three scans distinct template contents.
                std::fill(std::begin(scan->Template), std::end(scan->Template), uint8_t(0x30 + n));
                scan->Best = n == 0;
                scans.append(std::move(scan));
            }
        }
        // Only fingers with scans get a slot, so here just finger 2's; the slots point into this
        // Enrolment's list, so the save must not outlive it.
        EnrolmentSave save(int32_t pid, const QString &name)
        {
            EnrolmentSave s;
            s.pid = pid;
            s.name = name;
            for (int p = 0; p < 10; ++p)
                if (fingers.at(p).ScanCount > 0)
                    s.fingerSlots[size_t(p)] = &fingers.at(p);
            return s;
        }
    };

private slots:
    // Runs once; without a working simulator every later test would fail for that reason alone.
    void initTestCase() { QVERIFY2(sim.ok(), qPrintable(sim.error())); }
    void init()
    {
        rig = std::make_unique<StationRig>();
        QVERIFY2(rig->ok(), qPrintable(rig->error()));
        // Clears module state left behind by the previous test.
        QVERIFY(sim.reset());
        // This fixed "today" is what the date checks, the dialog's default date and the revocation
        // dates compare against.
        rig->clock.set(QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
    }
    void cleanup() { rig.reset(); }

    // The rule the dialog and the store share.
    void whenConsentIsNeeded_data()
    {
        QTest::addColumn<QString>("basis");
        QTest::addColumn<bool>("rescan");
        QTest::addColumn<int>("stored");  // ConsentState
        QTest::addColumn<int>("need");    // ConsentNeed
        const int none = int(ConsentState::None), given = int(ConsentState::Given),
                  revoked = int(ConsentState::Revoked);
        // Only the text "Einwilligung" demands consent for a new person; the rows further down
        // show it is matched ignoring case and surrounding blanks, while a misspelling, an empty
        // text and "Betriebsvereinbarung" demand none.
        QTest::newRow("no setting, new") << "" << false << none << int(ConsentNeed::None);
        QTest::newRow("unknown setting, new") << "Einwiligung" << false << none << int(ConsentNeed::None);
        QTest::newRow("works agreement, new") << "Betriebsvereinbarung" << false << none << int(ConsentNeed::None);
        QTest::newRow("consent, new") << "Einwilligung" << false << none << int(ConsentNeed::Required);
        QTest::newRow("consent in other case, new") << " einwilligung " << false << none << int(ConsentNeed::Required);
        // On a rescan the stored state decides: given needs nothing, none needs consent only under
        // the consent basis, and revoked needs a new consent under every basis.
        QTest::newRow("consent, rescan, given") << "Einwilligung" << true << given << int(ConsentNeed::None);
        QTest::newRow("consent, rescan, none") << "Einwilligung" << true << none << int(ConsentNeed::Required);
        QTest::newRow("consent, rescan, revoked")
            << "Einwilligung" << true << revoked << int(ConsentNeed::RequiredAfterRevocation);
        QTest::newRow("works agreement, rescan, revoked")
            << "Betriebsvereinbarung" << true << revoked << int(ConsentNeed::RequiredAfterRevocation);
        QTest::newRow("no setting, rescan, revoked")
            << "" << true << revoked << int(ConsentNeed::RequiredAfterRevocation);
        QTest::newRow("no setting, rescan, none") << "" << true << none << int(ConsentNeed::None);
    }
    void whenConsentIsNeeded()
    {
        QFETCH(QString, basis);
        QFETCH(bool, rescan);
        QFETCH(int, stored);
        QFETCH(int, need);
        // legalBasisOf is given the setting's text and an empty second argument.
        const ConsentNeed found = enrol::consentNeed(data::legalBasisOf(basis, {}), rescan, ConsentState(stored));
        QCOMPARE(int(found), need);
        // Scanning waits exactly while a consent is needed and none recorded.
        QCOMPARE(enrol::scanRefusal(found, false).isEmpty(), found == ConsentNeed::None);
        // A consent already entered in the dialog always lifts the refusal, whatever the need.
        QVERIFY(enrol::scanRefusal(found, true).isEmpty());
    }

    // Today and earlier dates are accepted, a date after today is refused, and so is a null date.
    void theRecordedDateIsChecked()
    {
        const QDate today(2026, 12, 13);
        QVERIFY(enrol::consentEntryRefusal({today, {}, {}}, today).isEmpty());
        QVERIFY(enrol::consentEntryRefusal({today.addYears(-5), {}, {}}, today).isEmpty());
        // 13.12.2026 plus one day gives 14.12.2026, which the message shows as dd.MM.yyyy.
        QCOMPARE(enrol::consentEntryRefusal({today.addDays(1), {}, {}}, today),
                 QString("Das Datum der Unterschrift (14.12.2026) liegt in der Zukunft."));
        QVERIFY(!enrol::consentEntryRefusal({QDate(), {}, {}}, today).isEmpty());
    }

    // Under consent a new person is stored only with a consent, which goes
    // into the save's transaction with its trail entry; a save that fails
    // leaves no consent behind.
    void theSaveStoresTheConsentWithTheEnrolment()
    {
        // With the consent basis and no consent on the save, saveEnrolment must throw InputError
        // with consentMissingText for pid 501.
        setBasis("Einwilligung");
        Enrolment e;
        EnrolmentSave save = e.save(501, "Fünf, Null");
        try {
            enrol::saveEnrolment(dm(), rig->clock, e.fingers, e.scans, save);
            QFAIL("stored without consent");
        } catch (const InputError &error) {
            QCOMPARE(error.text(), enrol::consentMissingText(501));
        }
        QCOMPARE(count("select count(*) from fingerid where pid=501"), 0);
        QCOMPARE(consentRows(501), QStringList());

        // The number taken meanwhile: the whole save fails, its consent with it.
        save.consent = data::ConsentGiven{QDate(2026, 12, 12), "2024-1", "im Büro"};
        // A conflicting person row makes the save throw; the empty consent list afterwards shows
        // the consent was rolled back with it. The row is deleted again so that the third save can
        // succeed.
        kolv().sql("insert into fingerid (pid,name) values (501,'Anders')");
        QVERIFY_THROWS_EXCEPTION(InputError, enrol::saveEnrolment(dm(), rig->clock, e.fingers, e.scans, save));
        QCOMPARE(consentRows(501), QStringList());
        kolv().sql("delete from fingerid where pid=501");

        enrol::saveEnrolment(dm(), rig->clock, e.fingers, e.scans, save);
        QCOMPARE(consentRows(501), QStringList{"501|erteilt|2026-12-12|2024-1"});
        // The trail records the enrolment before the consent, and both exist only once the save
        // has gone through.
        QCOMPARE(trailActions(501), (QStringList{"enrolled", "consent_given"}));
        // One template row, for the single finger the Enrolment scans.
        QCOMPARE(count("select count(*) from Fingerdata where PID=501"), 1);
    }

    // Revocation: templates and scans gone, one "-" per assigned terminal
    // (also one the directory no longer lists), the pending "+" gone, person
    // and assignments kept, the revocation recorded; a rescan then needs a
    // new consent whatever the basis.
    void revocationTakesTheTemplatesEverywhere()
    {
        // Person 7 holds fingers 1 and 3 on terminals 1, 4 and 999; person 8 is the neighbour
        // whose rows must come through untouched.
        person(7, "Sieben", {1, 3}, {"1", "4", "999"});
        person(8, "Acht", {2}, {"1"});
        consentEvent(7, "erteilt", "2020-05-04");
        // Person 7's pending "+" on terminal 4 must be replaced, while person 8's "+" must stay.
        kolv().sql("insert into fingerstatus (pid,geraet,action,postet) values (7,'4','+','2026-12-01 08:00:00')");
        kolv().sql("insert into fingerstatus (pid,geraet,action,postet) values (8,'1','+','2026-12-01 08:00:00')");
        // A snapshot of the neighbour's archive, compared whole after the revocation.
        const QStringList neighbour = kolv().rows("select * from Fingerdata_archiv where PID=8 order by 1,2,3");
        assign::revokeConsent(dm(), rig->clock, {7, "Sieben"}, QDate(2026, 12, 13));

        QCOMPARE(count("select count(*) from Fingerdata where PID=7"), 0);
        QCOMPARE(count("select count(*) from Fingerdata_archiv where PID=7"), 0);
        QCOMPARE(kolv().rows("select pid,name from fingerid order by pid"), (QStringList{"7|Sieben", "8|Acht"}));
        QCOMPARE(kolv().rows("select geraet from fingerid_to_geraet where pid=7 order by geraet"),
                 (QStringList{"1", "4", "999"}));
        // Ordered by id: exactly one "-" per assignment and no "+" left for person 7.
        QCOMPARE(kolv().rows("select geraet, action from fingerstatus where pid=7 order by id"),
                 (QStringList{"1|-", "4|-", "999|-"}));
        QCOMPARE(kolv().rows("select geraet, action from fingerstatus where pid=8"), QStringList{"1|+"});
        QCOMPARE(kolv().rows("select * from Fingerdata_archiv where PID=8 order by 1,2,3"), neighbour);
        // The original consent event is kept, and the revocation is appended as a second event.
        QCOMPARE(consentRows(7), (QStringList{"7|erteilt|2020-05-04|", "7|widerrufen|2026-12-13|"}));
        // The Auskunft names both, with who recorded them.
        const QString report = assign::personReportHtml(assign::readPersonReport(dm(), rig->clock, 7), {}, 10, 10);
        QVERIFY2(report.contains("Einwilligung vom 04.05.2020, erfasst 01.01.2020 00:00:00 (UTC) an S von K") &&
                     report.contains("Widerruf vom 13.12.2026"),
                 qPrintable(report));
        QCOMPARE(trailActions(7), QStringList{"consent_revoked"});
        // The lists: revoked and clean; nothing without consent is stored for 7.
        QCOMPARE(assign::revokedWithData(dm()).size(), 0);
        QList<int32_t> without;
        for (const assign::ConsentListPerson &p : assign::templatesWithoutConsent(dm()))
            without << p.pid;
        QCOMPARE(without, QList<int32_t>{8});

        // Whatever the basis, a revoked person is not scanned again without a new consent.
        Enrolment e;
        EnrolmentSave rescan = e.save(7, "Sieben");
        rescan.rescan = true;
        rescan.rescanPid = 7;
        rescan.rescanName = "Sieben";
        FingerList loadedFingers;
        ScanList loadedScans;
        // Loaded after the revocation, so the rescan starts from what revocation left of person 7.
        rescan.rescanLoaded = enrol::loadStoredScans(dm(), 7, loadedFingers, loadedScans, {});
        try {
            enrol::saveEnrolment(dm(), rig->clock, e.fingers, e.scans, rescan);
            QFAIL("stored after a revocation");
        } catch (const InputError &error) {
            // The refusal names the person and the revocation date.
            QCOMPARE(error.text(), enrol::consentRevokedText(7, QDate(2026, 12, 13)));
        }
        // A new consent, with empty form number and note, lets the same save through; the state
        // read back is Given, so the latest event wins.
        rescan.consent = data::ConsentGiven{QDate(2026, 12, 13), {}, {}};
        enrol::saveEnrolment(dm(), rig->clock, e.fingers, e.scans, rescan);
        QCOMPARE(data::stateOf(data::readConsents(dm(), 7)), ConsentState::Given);
        QCOMPARE(count("select count(*) from Fingerdata where PID=7"), 1);
    }

    // A revocation on a window that shows what changed elsewhere writes nothing.
    void revocationOnAStaleWindowWritesNothing()
    {
        person(7, "Sieben", {1}, {"1"});
        // The person is renumbered behind the window's back, so the {7, "Sieben"} the call carries
        // no longer matches what is stored.
        kolv().sql("update fingerid set pid=70 where pid=7");
        const QStringList before = kolv().rows("select * from fingerstatus") + consentRows(70);
        QVERIFY_THROWS_EXCEPTION(StaleViewError,
                                 assign::revokeConsent(dm(), rig->clock, {7, "Sieben"}, QDate(2026, 12, 13)));
        // Neither fingerstatus nor the consents of the renumbered person change; the templates
        // still keyed by 7 stay as well.
        QCOMPARE(kolv().rows("select * from fingerstatus") + consentRows(70), before);
        QCOMPARE(count("select count(*) from Fingerdata where PID=7"), 1);
        QCOMPARE(trailActions(7), QStringList());
    }

    // The consent is the person's: a renumbering takes it along, a deletion
    // takes it away, so that a number given to someone else finds none.
    void consentFollowsThePerson()
    {
        person(7, "Sieben", {1}, {});
        consentEvent(7, "erteilt", "2021-02-03");
        // Renumbering 7 to 17 moves the consent rows; deleting 17 then removes them.
        assign::changePerson(dm(), rig->clock, {7, "Sieben"}, 17, "Sieben", {}, {});
        QCOMPARE(consentRows(7), QStringList());
        QCOMPARE(consentRows(17), QStringList{"17|erteilt|2021-02-03|"});
        assign::deletePerson(dm(), rig->clock, {17, "Sieben"}, {});
        QCOMPARE(consentRows(17), QStringList());
    }

    // Consents older than the chosen years, oldest first; a revoked one is none.
    void oldConsentsAreListed()
    {
        for (int pid : {1, 2, 3, 4})
            person(pid, QString("P%1").arg(pid), {1}, {});
        consentEvent(1, "erteilt", "2019-06-01");
        consentEvent(2, "erteilt", "2024-01-01");
        consentEvent(3, "erteilt", "2018-01-01");
        consentEvent(3, "widerrufen", "2019-01-01");
        consentEvent(4, "erteilt", "2015-01-01");
        // Person 4's latest signing is from 2025, so the 2015 one no longer counts.
        consentEvent(4, "erteilt", "2025-01-01");  // signed again
        QList<int32_t> listed;
        // A cutoff three years before 13.12.2026: only person 1, signed 2019 and never revoked, is
        // older. Person 2 is too recent and person 3 is revoked.
        for (const assign::ConsentListPerson &p :
             assign::consentsSignedBefore(dm(), assign::consentCutoff(QDate(2026, 12, 13), 3)))
            listed << p.pid;
        QCOMPARE(listed, QList<int32_t>{1});
    }

    // The duplicate check forgets a revoked person's fingers.
    void theDuplicateCheckForgetsARevokedPerson()
    {
        ChangeWatch &watch = *rig->station().changes;
        // Given the station's ChangeWatch so that it notices the stored rows the revocation
        // removes.
        DuplicateCheck check(dm(), nullptr, &watch);
        person(7, "Sieben", {}, {});
        // A readable template of format 0: count 0 minutiae is still read.
        QByteArray templ(161, '\0');
        templ[8] = 2;
        templ[9] = 60;
        kolv().sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (7,2,0,?)", {templ});
        // prepareAhead completes asynchronously, hence the polling compare until the row count
        // reaches 1, and again until it drops to 0 after the revocation.
        check.prepareAhead();
        QTRY_COMPARE(check.storedRows(), 1);
        assign::revokeConsent(dm(), rig->clock, {7, "Sieben"}, QDate(2026, 12, 13));
        check.prepareAhead();
        QTRY_COMPARE(check.storedRows(), 0);
    }

    // The form for signing names the person and carries the site's text.
    void theFormIsPrintedWithTheSitesText()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        QTemporaryDir dir;
        QFile site(dir.filePath("einwilligung.html"));
        QVERIFY(site.open(QIODevice::WriteOnly));
        site.write("<p>Firma Beispiel GmbH, Ansprechpartnerin Frau Kurz</p><p>Personal-ID {{PERSONALID}}, Name "
                   "{{NAME}}, gedruckt {{DATUM}}</p>");
        site.close();
        // The name's special characters, including "<&>", must come out in the PDF text exactly as
        // given.
        const QString html = enrol::consentFormHtml(enrol::readConsentTemplate(site.fileName()), 4711,
                                                    QStringLiteral("Şahin, Özlem <&>"), QDate(2026, 12, 13));
        const QString pdf = dir.filePath("form.pdf");
        enrol::writeConsentFormPdf(html, 4711, pdf);
        QProcess text;
        text.start(pdftotext, {pdf, "-"});
        QVERIFY(text.waitForFinished(20000));
        // simplified() collapses the line breaks and spacing of the PDF's layout so the contains
        // checks match across them.
        const QString read = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(read.contains("Firma Beispiel GmbH, Ansprechpartnerin Frau Kurz"), qPrintable(read));
        QVERIFY2(read.contains("Personal-ID 4711, Name Şahin, Özlem <&>, gedruckt 13.12.2026"), qPrintable(read));

        // The program's own file, as shipped beside it.
        const QString shipped =
            enrol::readConsentTemplate(qEnvironmentVariable("STATION_BIN_DIR") + "/" + enrol::consentTemplateName());
        QVERIFY(shipped.contains("{{PERSONALID}}") && shipped.contains("kein Nachteil"));
        // A template file that does not exist throws StationError.
        QVERIFY_THROWS_EXCEPTION(StationError, enrol::readConsentTemplate(dir.filePath("fehlt.html")));
    }

    // The real windows: "Erfassen" under consent refuses the first series
    // until the consent is recorded in its dialog; then the enrolment goes
    // through and stores the consent with it.
    void scanningWaitsForTheConsent()
    {
        setBasis("Einwilligung");
        // With one scan per series, a single scan completes the finger.
        rig->settings().WriteInteger("PELVAR", "NOFSCANS", 1);
        Tscanfingerform &form = rig->scanfingerform();
        Tscanningform &scanning = rig->scanningform();
        // Not a rescan, so the form treats 4711 as a new person and the consent is required.
        form.RescanMode = false;
        form.show();
        QVERIFY(showActive(form));
        QCOMPARE(control<QLabel>(&form, "einwilligunglabel")->text(), QString("Einwilligung fehlt"));
        typeText(control<QLineEdit>(&form, "pidedit"), "4711");
        typeText(control<QLineEdit>(&form, "nameedit"), "Muster, Anna");
        QWidget *picbox = control<QWidget>(&form, "picbox");
        moveThroughWindow(picbox, centreOf(6));
        // The double-click on finger 6 is refused: the scanning window stays hidden, and the only
        // message is the refusal for a required consent not yet recorded.
        doubleClickThroughWindow(picbox, centreOf(6));
        QVERIFY(!scanning.isVisible());
        QCOMPARE(rig->ui.messages, QStringList{enrol::scanRefusal(ConsentNeed::Required, false)});

        // The consent dialog is found as a child of the form.
        Teinwilligungform *consent = form.findChild<Teinwilligungform *>();
        QVERIFY(consent);
        // whileOpen takes the window, what to do while it shows, and what opens it; here the
        // button "einwilligungbtn" opens the dialog.
        QVERIFY(whileOpen(
            *consent,
            [&] {
                // The dialog's date defaults to the fixed clock's day.
                QCOMPARE(control<QDateEdit>(consent, "datumedit")->date(), QDate(2026, 12, 13));
                typeText(control<QLineEdit>(consent, "formularedit"), "2024-1");
                clickThroughWindow(control<QPushButton>(consent, "BitBtn1"));
            },
            [&] { clickThroughWindow(control<QPushButton>(&form, "einwilligungbtn")); }));
        QCOMPARE(control<QLabel>(&form, "einwilligunglabel")->text(),
                 QString("Einwilligung vom 13.12.2026 wird mit gespeichert"));

        // Now the same double-click opens the scanning window; the wait allows up to 10 s for the
        // series to end and the window to close.
        QVERIFY(whileOpen(
            scanning,
            [&] {
                clickThroughWindow(control<QPushButton>(&scanning, "scanbtn"));
                QTRY_VERIFY_WITH_TIMEOUT(!scanning.isVisible(), 10000);
            },
            [&] { doubleClickThroughWindow(picbox, centreOf(6)); }));
        TsaveidForm &transfer = rig->saveidform();
        // Answers yes to the question about going on with only one finger.
        rig->ui.setNextAnswer(true);  // only one finger: go on
        QVERIFY(whileOpen(
            transfer, [&] { clickThroughWindow(control<QPushButton>(&transfer, "BitBtn1")); },
            [&] { clickThroughWindow(control<QPushButton>(&form, "BitBtn1")); }));
        QTRY_VERIFY(!form.isVisible());
        // The consent entered in the dialog is stored with the enrolment, dated 13.12.2026 with
        // form number 2024-1.
        QCOMPARE(consentRows(4711), QStringList{"4711|erteilt|2026-12-13|2024-1"});
        QCOMPARE(count("select count(*) from Fingerdata where PID=4711"), 1);
    }

    // "Einwilligung widerrufen" from the person window's menu, with a right
    // click on the row and "Ja" to the question.
    void revocationFromThePersonWindow()
    {
        person(7, "Sieben", {1}, {"1"});
        consentEvent(7, "erteilt", "2020-05-04");
        Tzuweisungsform &window = rig->zuweisungsform();
        window.show();
        QVERIFY(showActive(window));
        QTableView *grid = control<QTableView>(&window, "pgrid");
        // The person's cell in column 1 of row 0 gives the point for the right click.
        const QRect row = grid->visualRect(window.persons()->index(0, 1));
        rig->ui.setNextAnswer(true);
        QVERIFY(chooseFromContextMenu(grid->viewport(), row.center(), QStringLiteral("Einwilligung widerrufen")));
        // The question names the person by number and name.
        QVERIFY2(rig->ui.questions.value(0).startsWith("Einwilligung der Person 7 (Sieben) widerrufen?"),
                 qPrintable(rig->ui.questions.value(0)));
        QCOMPARE(count("select count(*) from Fingerdata where PID=7"), 0);
        QCOMPARE(consentRows(7).last(), QString("7|widerrufen|2026-12-13|"));
        // Exactly one message is shown after the revocation.
        QCOMPARE(rig->ui.messages.size(), 1);
    }
};

QTEST_MAIN(TestConsent)
#include "tst_consent.moc"
