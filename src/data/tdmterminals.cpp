// The data module's terminal directory: read with its settings, kept until
// the tree changes.
#include "data/tdm.h"

#include "data/changewatch.h"
#include "data/germanorder.h"
#include "data/serverconnect.h"
#include "data/serverwatchdog.h"
#include "data/settingskeys.h"
#include "data/storagefault.h"
#include "data/tdbini.h"
#include "data/tdminternals.h"
#include "data/trailschema.h"
#include "data/writewatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QTimer>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

void Tdm::LoadTerminals(Tdbini &settings)
{
    if (offThread())
        return call([&](Tdm &dm) { dm.LoadTerminals(settings); });
    // The settings are read here by the store's own rules, together with the tree.
    Q_UNUSED(settings);
    if (!m_terminals.empty() && !m_terminalsStale)
        return;
    struct Row
    {
        QString typ, typid, parentref, bezeichnung;
        int level;
    };
    std::vector<Row> rows;
    // The tree and every terminal's FINGERTYPE together: a site far from its
    // server would otherwise wait for one read per terminal.
    QHash<QString, QString> dockPorts;
    readTogether({{QStringLiteral("select typ, typid, parentref, bezeichnung, level from geraetetree"),
                   {},
                   [&](const RowReader &row) {
                       rows.push_back({row.text(0), row.text(1), row.text(2), row.text(3), int(row.integer(4))});
                   }},
                  Tdbini::keysStartingWith(settingskeys::dockPort, &dockPorts)});
    data::sortByLevelAndName(
        rows, [](const Row &r) { return r.level; }, [](const Row &r) { return r.bezeichnung; });
    // Built aside and kept only when every setting could be read: a
    // directory cut short by an error would otherwise stand for the run.
    std::vector<std::unique_ptr<tgeraet>> found;
    for (const Row &row : rows) {
        if (row.typ != QLatin1String("G"))
            continue;
        const auto fingerType =
            dockPorts.constFind(Tdbini::settingsKey(settingskeys::dockPort + row.typid, settingskeys::fingerType));
        if (fingerType != dockPorts.cend() && Tdbini::integerOf(*fingerType, 0) > 0)
            found.push_back(std::make_unique<tgeraet>(tgeraet{row.typid, row.parentref, row.bezeichnung}));
    }
    m_terminalsStale = false;
    const auto same = [](const std::unique_ptr<tgeraet> &a, const std::unique_ptr<tgeraet> &b) {
        return a->typid == b->typid && a->parentref == b->parentref && a->bezeichnung == b->bezeichnung;
    };
    if (std::equal(found.begin(), found.end(), m_terminals.begin(), m_terminals.end(), same))
        return;
    for (std::unique_ptr<tgeraet> &old : m_terminals)
        m_retiredTerminals.push_back(std::move(old));
    m_terminals = std::move(found);
}

const tgeraet *Tdm::GetTerminal(int index) const
{
    if (index < 0 || index >= TerminalCount())
        return nullptr;
    return m_terminals[size_t(index)].get();
}
