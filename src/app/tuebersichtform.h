// "Übersicht": persons without templates, persons assigned to terminals
// without templates, persons assigned to no terminal (templates no terminal
// uses), each terminal's persons, and persons untouched for
// longer than a chosen number of months (candidates for deletion, which the
// operator deletes in "Personen zuweisen"); persons with templates but no
// consent, revoked persons that still have data (always empty unless
// something is wrong), and consents older than a chosen number of years.
// Each list exports as CSV.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>

namespace Ui {
class Tuebersichtform;
}
struct Station;
class TextTableModel;
class QTableView;

class Tuebersichtform : public QDialog
{
    Q_OBJECT

public:
    enum List {
        WithoutTemplates,
        AssignedWithoutTemplates,
        WithoutTerminals,
        PerTerminal,
        Untouched,
        WithoutConsent,
        RevokedWithData,
        OldConsents,
        ListCount
    };

    explicit Tuebersichtform(Station &station, QWidget *parent = nullptr);
    ~Tuebersichtform() override;

    // Opens "Personen zuweisen" at the person; the lists are read again afterwards.
    std::function<void(int32_t pid)> showPerson;

    QTableView *view(List list) const;
    TextTableModel *model(List list) const { return m_models[list]; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void readLists();
    void readUntouched();
    void readOldConsents();
    void fitColumns();
    void showCount();
    List currentList() const;
    int32_t currentPid() const;
    void oeffnenbtnClick();
    void exportbtnClick();

    Station &m_station;
    std::unique_ptr<Ui::Tuebersichtform> m_ui;
    TextTableModel *m_models[ListCount] = {};
};
