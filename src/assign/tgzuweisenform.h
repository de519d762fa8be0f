// "Geräte zuweisen": the fingerprint terminals on the left and every enrolled
// person on the right, ticked where assigned to the selected terminal. Ticks
// are stored at once.
#pragma once

#include "assign/personlistcache.h"
#include "data/bioobjects.h"
#include "data/kolvtables.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class Tgzuweisenform;
}
struct Station;
struct PersonRow;
class ChangeFollower;
class PersonTickModel;
class QListWidget;

class Tgzuweisenform : public QDialog
{
    Q_OBJECT

public:
    explicit Tgzuweisenform(Station &station, QWidget *parent = nullptr);
    ~Tgzuweisenform() override;

    PersonTickModel *persons() const { return m_persons; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What another program or the station itself committed: read again,
    // the chosen terminal and the current person kept where they exist;
    // held back while a tick is being stored.
    void readAgain(kolv::Tables tables);
    void FormShow();
    void gboxClick();
    // The operator toggled the tick of a person.
    void pboxClickCheck(int row, bool ticked);
    QString currentTerminal() const;
    void LoadTerminalList();

    Station &m_station;
    std::unique_ptr<Ui::Tgzuweisenform> m_ui;
    PersonTickModel *m_persons = nullptr;
    PersonListCache m_reading;
    // The terminal whose stored assignments the ticks show, while no change
    // of the persons, the assignments or the directory has been told since.
    std::optional<QString> m_ticksOf;
    ChangeFollower *m_changes = nullptr;
};
