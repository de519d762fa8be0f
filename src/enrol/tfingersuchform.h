// "Person per Finger suchen": one capture on the module, as the scanning
// dialog captures, compared with every stored finger of the installation;
// the holders scoring above the duplicate threshold are listed, best first,
// and "Person zeigen" closes the dialog naming the chosen one, whom the main
// window then shows in "Personen zuweisen".
#pragma once

#include "enrol/duplicateholders.h"

#include <QByteArray>
#include <QDialog>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class Tfingersuchform;
}

struct Station;
class DuplicateCheck;
class tbioscanfinger;

class Tfingersuchform : public QDialog
{
    Q_OBJECT

public:
    Tfingersuchform(Station &station, DuplicateCheck &check, QWidget *parent = nullptr);
    // Ends the worker (a waiting capture is abandoned first).
    ~Tfingersuchform() override;

    // After the dialog closed: the person chosen with "Person zeigen".
    std::optional<int32_t> chosenPerson() const { return m_chosen; }
    // The holders of the last search, best first.
    const std::vector<DuplicateHolder> &holders() const { return m_holders; }

    // Polled by the module library while the capture runs; "Abbrechen" and
    // closing clear it.
    std::atomic<uint8_t> KeepScanning{0};

    // Every way of closing ends here: a capture under way is abandoned and
    // the port closed once the worker has left the library.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void scanbtnClick();
    void cnxbtnClick();
    void showbtnClick();
    void ScanDone(tbioscanfinger *worker, const uint8_t *templ, int32_t length);
    void searchWith(const QString &result, const QByteArray &templ);
    void setIdle();
    void closeModule();

    std::unique_ptr<Ui::Tfingersuchform> m_ui;
    Station &m_station;
    DuplicateCheck &m_check;
    std::unique_ptr<tbioscanfinger> m_worker;
    int32_t m_passesStarted = 0;
    bool m_capturing = false;
    std::vector<DuplicateHolder> m_holders;
    std::optional<int32_t> m_chosen;
};
