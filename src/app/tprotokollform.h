// "Protokoll": the audit trail, newest first, filtered by person number,
// date range and action, read a page at a time while the operator scrolls,
// and exported as CSV.
#pragma once

#include <QDialog>
#include <QHash>
#include <memory>

namespace Ui {
class Tprotokollform;
}
struct Station;
class TrailModel;
class QLabel;
class QTableView;

class Tprotokollform : public QDialog
{
    Q_OBJECT

public:
    explicit Tprotokollform(Station &station, QWidget *parent = nullptr);
    ~Tprotokollform() override;

    QTableView *liste() const;
    QLabel *hinweis() const;
    // The result of "Protokoll prüfen", hidden until it ran.
    QLabel *pruefergebnis() const;
    TrailModel *rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void applyFilter();
    void showCount();
    void exportbtnClick();
    void pruefenbtnClick();

    Station &m_station;
    std::unique_ptr<Ui::Tprotokollform> m_ui;
    TrailModel *m_rows = nullptr;
    QHash<QString, QString> m_names;
    bool m_datesSet = false;
    bool m_trailExists = false;
};
