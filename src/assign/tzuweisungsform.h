// "Personen zuweisen": every enrolled person in a grid and, for the person
// under the cursor, the fingerprint terminals with a tick where the person is
// assigned. Ticks are stored at once; the grid's popup menu deletes, changes
// or rescans the current person.
#pragma once

#include "assign/personlistcache.h"
#include "data/kolvtables.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class Tzuweisungsform;
}
struct Station;
struct PersonRow;
namespace data {
struct ShownPerson;
}
class ChangeFollower;
class PersonModel;
class Tscanfingerform;
class Tchdataform;
class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTableView;

class Tzuweisungsform : public QDialog
{
    Q_OBJECT

public:
    Tzuweisungsform(Station &station, Tscanfingerform &scanform, Tchdataform &chdataform, QWidget *parent = nullptr);
    ~Tzuweisungsform() override;

    PersonModel *persons() const { return m_persons; }
    QMenu *PopupMenu1 = nullptr;
    QAction *Eintraglschen1 = nullptr;
    QAction *Eintragbearbeiten1 = nullptr;
    QAction *Neuscannen1 = nullptr;
    QAction *Einwilligungwiderrufen1 = nullptr;
    QAction *Auskunft1 = nullptr;

    QString SortField;  // "pid" or "name": a field of the grid's own columns

    // The wait between the "-" rows of an old number and the "+" rows of the
    // new one, so that the service sees them in separate seconds.
    std::function<void()> renumberPause;

    // Shows the window modally with the person of that number as the current row.
    int execAt(int32_t pid);

    // The benchmark sorts through it; the operator clicks the column title.
    void pgridTitleClick(int column);

    // The current row of the grid, or -1.
    int currentRow() const;
    void setCurrentRow(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What another program or the station itself committed; read again now
    // or, while a handler of the window runs or its popup menu is open, as
    // soon as the window is free.
    void readAgain(kolv::Tables tables);
    void readPersonsAgain();
    void FormShow();
    void LoadTerminalList();
    // The persons in SortField's order, from the first row: read when READ,
    // otherwise those of the last reading (nothing was told changed since).
    void OpenPersons(bool read = true);
    void ShowAssignments(int32_t pid);
    void searchChange(const QString &text);
    void gboxClickCheck(QListWidgetItem *item);
    void Eintraglschen1Click();
    void Eintragbearbeiten1Click();
    void Neuscannen1Click();
    void Einwilligungwiderrufen1Click();
    void Auskunft1Click();
    void pqueryAfterScroll();
    const PersonRow *currentPerson() const;
    QString terminalOf(const QListWidgetItem *item) const;
    QStringList allTerminals() const;
    void clearTicks();
    // True for a row with a valid number; otherwise tells the operator why nothing is done.
    bool refuseInvalidPid(const PersonRow &person);
    // True while the person is stored as shown; otherwise tells the
    // operator what changed and reads again.
    bool personStillShown(const data::ShownPerson &person);

    Station &m_station;
    Tscanfingerform &m_scanform;
    Tchdataform &m_chdataform;
    std::unique_ptr<Ui::Tzuweisungsform> m_ui;
    PersonModel *m_persons = nullptr;
    PersonListCache m_reading;
    QString m_shownOrder;  // the order the list shows
    // The person whose stored assignments the ticks show, while no change of
    // the assignments or the directory has been told since they were read.
    std::optional<int32_t> m_ticksOf;
    int32_t m_showAt = 0;
    bool m_showAtPending = false;
    ChangeFollower *m_changes = nullptr;
};
