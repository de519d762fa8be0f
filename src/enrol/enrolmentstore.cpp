#include "enrol/enrolmentstore.h"

#include "data/changejournal.h"
#include "data/clock.h"
#include "data/consent.h"
#include "data/personname.h"
#include "data/personnelnumber.h"
#include "data/presumptions.h"
#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/terminals.h"
#include "data/trail.h"
#include "enrol/consentstep.h"
#include "module/templateheader.h"

#include <QCryptographicHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <cstring>
#include <map>

namespace {

int32_t dataTypeOf(const Tscan &scan, uint8_t dataFormat)
{
    return scan.DataType >= 0 ? scan.DataType : int32_t(dataFormat);
}

// The block has been checked to be a whole template of its format.
void readTemplate(Tscan &scan, int dataType, const QByteArray &fdata)
{
    std::memset(scan.Template, 0, sizeof scan.Template);
    scan.TemplateLength = int(fdata.size());
    std::memcpy(scan.Template, fdata.constData(), size_t(scan.TemplateLength));
    scan.DataType = dataType;
}

// Refuses the load when a stored template cannot be one: a rescan writes
// every scan back, and a cut, padded or emptied template would replace the
// stored one without a word.
void refuseUnusable(int32_t pid, const QStringList &unusable)
{
    if (unusable.isEmpty())
        return;
    throw InputError(QStringLiteral("Die gespeicherten Fingerdaten der Person %1 können nicht neu gescannt werden, "
                                    "weil diese Vorlagen nicht zu ihrem Datentyp passen:\n")
                         .arg(pid) +
                     unusable.join(QLatin1Char('\n')) +
                     QStringLiteral("\nDie gespeicherten Daten bleiben unverändert."));
}

// The fingers whose template goes to Fingerdata and the number of archived
// scans, found as the save below finds them; the terminals journalled.
TrailEntry enrolmentEntry(const FingerList &fingers, const ScanList &scans, const EnrolmentSave &save, int32_t pid,
                          const QStringList &journalled)
{
    TrailEntry entry;
    entry.action = save.rescan ? TrailAction::Rescanned : TrailAction::Enrolled;
    entry.pid = pid;
    for (const Tfinger *f : save.fingerSlots)
        if (f && f->Selected && scans.FindScan(f->FingerNo, f->BestScan))
            entry.fingers << f->FingerNo;
    std::sort(entry.fingers.begin(), entry.fingers.end());
    entry.terminals = journalled;
    int archived = 0;
    for (int pos = 0; pos < fingers.size(); ++pos)
        for (int n = 1; n <= fingers.at(pos).ScanCount; ++n)
            archived += scans.FindScan(fingers.at(pos).FingerNo, n) ? 1 : 0;
    entry.details = QStringLiteral("%1 Scans archiviert").arg(archived);
    return entry;
}

// The person's stored templates and archived scans as a rescan reads them
// when it opens and again when it saves: the same statements, the same
// columns, and a digest over every value read. The save presumes the digest
// it loaded, so that another station's rescan, "<" move or deletion of a
// template in between is never overwritten with the copy this dialog read.
class StoredRows
{
public:
    static constexpr int archiveColumns = 7;   // FID,Scannumber,Datatype,score,selected,fingerselected,fdata
    static constexpr int transferColumns = 3;  // FID,Datatype,fdata

    explicit StoredRows(int32_t pid) : m_pid(pid) {}

    // The two reads; each row goes to its visitor after the digest took it.
    std::vector<Tdm::Read> reads(const std::function<void(const RowReader &)> &archiveRow,
                                 const std::function<void(const RowReader &)> &transferRow)
    {
        return {{QStringLiteral("select FID,Scannumber,Datatype,score,selected,fingerselected,fdata "
                                "from Fingerdata_archiv where PID=? order by FID,Scannumber"),
                 {m_pid},
                 [this, archiveRow](const RowReader &row) {
                     take('A', row, archiveColumns);
                     if (archiveRow)
                         archiveRow(row);
                 }},
                {QStringLiteral("select FID,Datatype,fdata from Fingerdata where PID=? order by FID"),
                 {m_pid},
                 [this, transferRow](const RowReader &row) {
                     take('F', row, transferColumns);
                     if (transferRow)
                         transferRow(row);
                 }}};
    }
    QByteArray digest() const { return m_hash.result(); }

private:
    // Each value with its length (or as NULL), so that no two different
    // sets of rows give the same stream of bytes.
    void take(char table, const RowReader &row, int columns)
    {
        m_hash.addData(QByteArrayView(&table, 1));
        for (int c = 0; c < columns; ++c) {
            if (row.isNull(c)) {
                m_hash.addData(QByteArrayView("N", 1));
                continue;
            }
            const QByteArrayView value = row.bytes(c);
            const quint32 size = quint32(value.size());
            m_hash.addData(QByteArrayView("V", 1));
            m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
            m_hash.addData(value);
        }
    }

    int32_t m_pid;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// A Datatype as the format checks read it: through its text.
QVariant dataTypeValue(const RowReader &row, int column)
{
    return row.isNull(column) ? QVariant() : QVariant(row.text(column));
}

// The consent the site's basis or a revocation asks for: recorded in the
// save, or on record for a rescan (read here, inside the transaction: it may
// have been revoked at another station since the dialog opened). A new
// person's number may still carry the events of someone deleted under it
// by other software; they go.
// Returns the trail entry of a consent stored, which follows the save's own.
std::optional<TrailEntry> storeConsent(Tdm &dm, const Clock &clock, const EnrolmentSave &save, int32_t pid,
                                       const data::LegalBasisSetting &basis, data::ConsentReading &consents)
{
    if (save.rescan)
        data::readConsentsInto(dm, pid, consents);
    else
        data::deleteConsents(dm, pid, consents.tableExists);
    const data::ConsentState state = save.rescan ? data::stateOf(consents.records) : data::ConsentState::None;
    const enrol::ConsentNeed need = enrol::consentNeed(basis, save.rescan, state);
    if (!save.consent) {
        if (need == enrol::ConsentNeed::RequiredAfterRevocation)
            throw InputError(enrol::consentRevokedText(pid, consents.records.last().date));
        if (need == enrol::ConsentNeed::Required)
            throw InputError(enrol::consentMissingText(pid));
        return std::nullopt;
    }
    const QString refusal = enrol::consentEntryRefusal(*save.consent, clock.now().date());
    if (!refusal.isEmpty())
        throw InputError(refusal);
    data::appendConsent(dm, clock, pid, data::ConsentEvent::Given, save.consent->signedOn, save.consent->form,
                        save.consent->note, consents.tableExists);
    TrailEntry entry;
    entry.action = TrailAction::ConsentGiven;
    entry.pid = pid;
    entry.details = QStringLiteral("unterschrieben am %1").arg(data::germanDate(save.consent->signedOn));
    if (!save.consent->form.isEmpty())
        entry.details += QStringLiteral(", Formular %1").arg(save.consent->form.left(data::consentFormLength));
    return entry;
}

StaleViewError fingersChanged(int32_t pid)
{
    return StaleViewError(QStringLiteral("Die Fingerdaten der Person %1 wurden inzwischen an einer anderen Station "
                                         "geändert (neu gescannt, verschoben oder gelöscht). Bitte \"Neu scannen\" "
                                         "noch einmal wählen: es beginnt mit den jetzt gespeicherten Fingern.")
                              .arg(pid));
}

}  // namespace

std::optional<QString> enrol::personHolding(Tdm &dm, int32_t pid)
{
    std::optional<QString> name;
    dm.forEachRow(QStringLiteral("select name from fingerid where pid=?"), {pid}, [&](const QSqlQuery &q) {
        if (!name)
            name = q.value(0).toString();
    });
    return name;
}

QString enrol::pidTakenMessage(const QString &name)
{
    return QStringLiteral("Personalid ist schon ") + name + QStringLiteral(" zugeordnet");
}

void enrol::saveEnrolment(Tdm &dm, const Clock &clock, const FingerList &fingers, const ScanList &scans,
                          const EnrolmentSave &save)
{
    const int32_t pid = save.pid;
    if (save.rescan && save.rescanPid != pid)
        throw InputError(QStringLiteral("Beim Neu scannen bleibt die Personalid ") + QString::number(save.rescanPid) +
                         QStringLiteral("; sie wird mit \"Eintrag bearbeiten\" geändert"));
    const QString name = save.rescan ? save.name : data::checkedPersonName(save.name);
    // A rescan journals the person's terminals of the directory, read again
    // here when it changed.
    Tdbini settings(dm);
    if (save.rescan)
        dm.LoadTerminals(settings);

    // Asked when the connection broke during the commit: the save landed when
    // its trail entry did.
    const auto mark = std::make_shared<TrailMark>();
    const QString what = save.rescan ? QStringLiteral("das Speichern der neuen Scans der Person %1").arg(pid)
                                     : QStringLiteral("die Erfassung der Person %1 (%2)").arg(pid).arg(name);
    dm.transaction(data::trailCheck(what, mark), [&] {
        // What the save presumes, and what it needs of the stored rows, in
        // one read once the writer lock is held.
        data::Presumptions presumed(dm);
        std::optional<QString> holder;
        QSet<QString> assigned;
        const auto stored = std::make_shared<StoredRows>(pid);
        // The site's legal basis and the consent table, read with the rest.
        QString basisStored, agreementStored;
        const QString basisKey = Tdbini::settingsKey(settingskeys::pelvar, data::consentkeys::legalBasis);
        const QString agreementKey = Tdbini::settingsKey(settingskeys::pelvar, data::consentkeys::agreement);
        presumed.read(
            QStringLiteral("select schluessel, wert from ini where schluessel in (?,?)"), {basisKey, agreementKey},
            [&](const RowReader &row) { (row.text(0) == basisKey ? basisStored : agreementStored) = row.text(1); });
        const auto consents = std::make_shared<data::ConsentReading>();
        data::presumeConsentTable(presumed, dm, consents);
        if (save.rescan) {
            // The person the rescan was opened for may have been deleted or
            // renumbered at another station meanwhile, and its number given
            // to someone else.
            presumed.person({pid, save.rescanName});
            // In the save's own transaction: no other station can delete or
            // renumber the person between the templates and their "+" rows.
            presumed.read(QStringLiteral("select geraet from fingerid_to_geraet where pid=?"), {pid},
                          [&](const RowReader &row) { assigned.insert(row.text(0)); });
            // The save replaces every stored template and scan of the
            // person: they must still be those the dialog loaded.
            for (const Tdm::Read &read : stored->reads({}, {}))
                presumed.read(read.sql, read.values, read.visit);
            presumed.require([&] {
                if (stored->digest() != save.rescanLoaded)
                    throw fingersChanged(pid);
            });
        } else {
            // Checked again inside the transaction: another station may have
            // taken the number since the dialog's own check.
            presumed.read(QStringLiteral("select name from fingerid where pid=?"), {pid}, [&](const RowReader &row) {
                if (!holder)
                    holder = row.text(0);
            });
            presumed.require([&] {
                if (holder)
                    throw InputError(enrol::pidTakenMessage(*holder));
            });
            QList<QPair<QString, QString>> terminals;
            for (const tgeraet &terminal : save.terminals)
                terminals.append({terminal.typid, terminal.bezeichnung});
            presumed.terminals(terminals);
        }
        presumed.check();
        const std::optional<TrailEntry> consentEntry =
            storeConsent(dm, clock, save, pid, data::legalBasisOf(basisStored, agreementStored), *consents);

        // The rows go out together with the commit (Tdm::queue), each table's
        // in as few statements as its rows allow.
        if (!save.rescan)
            dm.queue(QStringLiteral("insert into  fingerid (pid,name) values(?,?)"), {pid, name});
        dm.queue(QStringLiteral("delete from Fingerdata_archiv where PID=?"), {pid});
        std::vector<QVariantList> archive;
        for (int pos = 0; pos < fingers.size(); ++pos) {
            const Tfinger &f = fingers.at(pos);
            for (int n = 1; n <= f.ScanCount; ++n) {
                const Tscan *scan = scans.FindScan(f.FingerNo, n);
                if (!scan)
                    continue;
                archive.push_back({pid, f.FingerNo, n, dataTypeOf(*scan, save.dataFormat), scan->Score, f.Rank,
                                   scan->Best, f.Selected, f.BestScan, module::stampedTemplate(*scan, pid)});
            }
        }
        dm.insertRows(QStringLiteral("insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,ranking,"
                                     "selected,fingerselected,bestscanindex,fdata)"),
                      archive);

        dm.queue(QStringLiteral("delete from Fingerdata where PID=?"), {pid});
        std::vector<QVariantList> transfer;
        for (const Tfinger *f : save.fingerSlots) {
            if (!f || !f->Selected)
                continue;
            // A selected finger whose best scan could not be chosen has no
            // template for the terminals; it stores no row.
            const Tscan *best = scans.FindScan(f->FingerNo, f->BestScan);
            if (!best)
                continue;
            transfer.push_back(
                {pid, f->FingerNo, dataTypeOf(*best, save.dataFormat), module::stampedTemplate(*best, pid)});
        }
        dm.insertRows(QStringLiteral("insert into Fingerdata (PID,FID,Datatype,fdata)"), transfer);

        QStringList journalled;
        if (!save.rescan) {
            for (const tgeraet &terminal : save.terminals)
                journalled << terminal.typid;
            data::insertAssignments(dm, pid, journalled);
        } else {
            for (const QString &id : data::directoryTerminalIds(dm))
                if (assigned.contains(id))
                    journalled << id;
        }
        data::AppendJournalRows(dm, clock, pid, journalled, journal::put);
        const TrailEntry entry = enrolmentEntry(fingers, scans, save, pid, journalled);
        *mark = data::appendTrail(dm, clock, entry);
        // Each hit the operator overrode, for a finger that was stored, in
        // an entry of its own beside the enrolment's: the trail can then be
        // filtered for exactly these.
        for (const EnrolmentSave::OverriddenDuplicate &hit : save.overriddenDuplicates)
            if (entry.fingers.contains(hit.finger))
                data::appendTrail(
                    dm, clock, data::duplicateStoredEntry(pid, hit.finger, hit.holderPid, hit.holderFinger, hit.score));
        if (consentEntry)
            data::appendTrail(dm, clock, *consentEntry);
    });
}

QByteArray enrol::loadStoredScans(Tdm &dm, int32_t pid, FingerList &fingers, ScanList &scans,
                                  const std::function<void(Tfinger &)> &scoreFinger)
{
    struct Stored
    {
        int scanNumber;
        int dataType;  // the format read, see storedTemplateFormat
        int score;
        bool best;
        bool fingerSelected;
        QByteArray fdata;
    };
    // Both tables in one read (one exchange on a server), the archive's rows
    // grouped by finger in scan-number order.
    std::map<int, std::vector<Stored>> archive;
    std::map<int, std::pair<int, QByteArray>> transfer;
    QStringList archiveUnusable;
    QStringList transferUnusable;
    StoredRows stored(pid);
    dm.readTogether(stored.reads(
        [&](const RowReader &row) {
            const QByteArray fdata = row.bytes(6).toByteArray();
            const QVariant dataType = dataTypeValue(row, 2);
            const int fid = int(row.integer(0));
            const int format = module::storedTemplateFormat(dataType, fdata);
            if (format < 0)
                archiveUnusable << module::storedTemplateDescription(fid, int(row.integer(1)), dataType, fdata);
            archive[fid].push_back(
                {int(row.integer(1)), format, int(row.integer(3)), row.integer(4) != 0, row.integer(5) != 0, fdata});
        },
        [&](const RowReader &row) {
            const QByteArray fdata = row.bytes(2).toByteArray();
            const QVariant dataType = dataTypeValue(row, 1);
            const int fid = int(row.integer(0));
            const int format = module::storedTemplateFormat(dataType, fdata);
            if (format < 0)
                transferUnusable << module::storedTemplateDescription(fid, 0, dataType, fdata);
            transfer[fid] = {format, fdata};
        }));
    // The transfer templates count only where no scan is archived.
    refuseUnusable(pid, archive.empty() ? transferUnusable : archiveUnusable);

    if (!archive.empty()) {
        for (int pos = 0; pos < fingers.size(); ++pos) {
            Tfinger &f = fingers.at(pos);
            const auto rows = archive.find(f.FingerNo);
            if (rows == archive.end())
                continue;
            for (const Stored &row : rows->second) {
                // Scans are numbered 1..ScanCount in memory, so a gap in the
                // stored numbers closes up instead of hiding later scans.
                ++f.ScanCount;
                auto scan = std::make_unique<Tscan>();
                scan->FingerNo = f.FingerNo;
                scan->ScanIndex = f.ScanCount - 1;
                scan->Score = row.score;
                scan->Best = row.best;
                readTemplate(*scan, row.dataType, row.fdata);
                if (row.fingerSelected)
                    f.Selected = true;
                if (scan->Best) {
                    f.BestScan = f.ScanCount;
                    f.BestScore = scan->Score;
                }
                scans.append(std::move(scan));
            }
            if (f.ScanCount == 1) {
                f.BestScan = 1;
                f.BestScore = scans.FindScan(f.FingerNo, 1)->Score;
            } else if (f.ScanCount > 1 && f.BestScan <= 0 && scoreFinger) {
                scoreFinger(f);
            }
        }
        return stored.digest();
    }

    for (int pos = 0; pos < fingers.size(); ++pos) {
        Tfinger &f = fingers.at(pos);
        const auto row = transfer.find(f.FingerNo);
        if (row == transfer.end())
            continue;
        f.ScanCount = 1;
        f.Selected = true;
        f.BestScan = 1;
        f.BestScore = 10;
        auto scan = std::make_unique<Tscan>();
        scan->FingerNo = f.FingerNo;
        scan->ScanIndex = 0;
        scan->Score = 10;
        scan->Best = true;
        readTemplate(*scan, row->second.first, row->second.second);
        scans.append(std::move(scan));
    }
    return stored.digest();
}
