// "Einwilligung erfassen": the consent a person signed, recorded before the
// first scan of an enrolment or a rescan, and the form printed for signing.
// What the operator enters is kept by the enrolment dialog and stored with
// its save (enrol/enrolmentstore.h).
#pragma once

#include "data/consent.h"

#include <QDialog>
#include <cstdint>
#include <memory>

struct Station;

namespace Ui {
class Teinwilligungform;
}

class Teinwilligungform : public QDialog
{
    Q_OBJECT

public:
    explicit Teinwilligungform(Station &station, QWidget *parent = nullptr);
    ~Teinwilligungform() override;

    // The person as the enrolment dialog's fields hold it (the number as
    // typed), and what was recorded before, if anything; the date starts at
    // today otherwise.
    void setPerson(const QString &pidText, const QString &name, const std::optional<data::ConsentGiven> &recorded);
    data::ConsentGiven value() const;

private:
    void druckenbtnClick();
    void BitBtn1Click();

    Station &m_station;
    std::unique_ptr<Ui::Teinwilligungform> m_ui;
    QString m_pidText;
    QString m_name;
};
