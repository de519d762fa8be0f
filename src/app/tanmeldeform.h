// "Anmelden am Datenbankserver": the user name and password the station
// signs in with, asked where the server wants a password that nothing else
// supplies, and by "Anmelden als …" (app/signinprompt.h). The dialog runs no
// loop of its own: it is opened, and its answer arrives with finished().
#pragma once

#include "data/serversignin.h"

#include <QDialog>
#include <memory>

namespace Ui {
class Tanmeldeform;
}

class Tanmeldeform : public QDialog
{
    Q_OBJECT

public:
    explicit Tanmeldeform(QWidget *parent = nullptr);
    ~Tanmeldeform() override;

    // The note above the fields, the user name filled in, and MESSAGE (why
    // it asks again; empty for none) with DETAIL, the server's own words, as
    // its tooltip. The password field starts empty.
    void setQuestion(const QString &note, const QString &user, const QString &message, const QString &detail = {});
    // What the operator entered.
    kolv::SignIn answer() const;

    void done(int result) override;

private:
    std::unique_ptr<Ui::Tanmeldeform> m_ui;
};
