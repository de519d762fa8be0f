// The station's own sign-in at the database server (data/serversignin.h).
// When the last connection attempt failed because the server wants a
// password that neither the installation nor libpq's files supply, or
// refused the login that gave one, the operator is asked in "Anmelden am
// Datenbankserver" and the station connects with the answer. "Anmelden als
// …" asks for another login during the run; the station then connects anew
// and reads its rights again. "Abbrechen" leaves the station running
// without a connection (the status bar says so) until "Anmelden als …".
//
// The dialog is opened without a loop of its own: the question arises in
// the middle of whatever the data module's listener was called from.
#pragma once

#include "data/serversignin.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class OperatorUi;
class QWidget;
class Tanmeldeform;
class Tdm;

namespace app {

class SignInPrompt
{
public:
    // CHANGED is told once an answer has gone to the data module, so that
    // the main window shows the new attempt.
    SignInPrompt(Tdm &dm, OperatorUi &ui, QWidget *parent, std::function<void()> changed);
    ~SignInPrompt();
    SignInPrompt(const SignInPrompt &) = delete;
    SignInPrompt &operator=(const SignInPrompt &) = delete;

    // The data module's attempt began or ended.
    void connectionChanged();
    // "Anmelden als …", proposing LOGIN (the one signed in now, or empty).
    void signInAs(const QString &login);

    // Made when first needed: most stations never ask.
    Tanmeldeform &dialog();

private:
    void ask(const QString &note, const QString &user, const QString &message, const QString &detail);
    void answered(int result);
    void apply(const kolv::SignIn &signIn);

    Tdm &m_dm;
    OperatorUi &m_ui;
    QWidget *m_parent;
    std::unique_ptr<Tanmeldeform> m_dialog;
    std::function<void()> m_changed;
    bool m_forFailure = false;  // the open question is the failed attempt's, not "Anmelden als …"'s
    bool m_cancelled = false;   // the failed attempt's question was cancelled
    bool m_answered = false;    // the last attempt was made with the operator's answer
    // An answer given while an attempt was under way, for the next one.
    std::optional<kolv::SignIn> m_pending;
};

}  // namespace app
