/*
 * Turns the data module's connection reports into the sign-in question, and the operator's answer
 * into a new attempt. connectionChanged asks after a failed attempt and signInAs asks on demand;
 * both open the one lazily made dialog through ask. The dialog's close reaches answered, which
 * passes the answer to apply at once, or keeps it in m_pending until the attempt under way ends.
 * The flags shared by these calls pick the wording and keep a cancelled question from coming back.
 */
#include "app/signinprompt.h"

#include "app/tanmeldeform.h"
#include "data/kolvinstallation.h"
#include "data/tdm.h"
#include "ui/operatorui.h"

namespace app {

SignInPrompt::SignInPrompt(Tdm &dm, OperatorUi &ui, QWidget *parent, std::function<void()> changed)
    : m_dm(dm), m_ui(ui), m_parent(parent), m_changed(std::move(changed))
{}

SignInPrompt::~SignInPrompt() = default;

Tanmeldeform &SignInPrompt::dialog()
{
    if (!m_dialog) {
        m_dialog = std::make_unique<Tanmeldeform>(m_parent);
        // Connected once, at creation, so that every close of the dialog reaches answered.
        QObject::connect(m_dialog.get(), &QDialog::finished, m_dialog.get(), [this](int result) { answered(result); });
    }
    return *m_dialog;
}

void SignInPrompt::connectionChanged()
{
    const Tdm::ConnectionState state = m_dm.connectionState();
    // A kept answer goes out as soon as the attempt it waited for has ended, whatever that
    // attempt's outcome.
    if (m_pending && !state.connecting) {
        const kolv::SignIn signIn = *m_pending;
        m_pending.reset();
        apply(signIn);
        return;
    }
    // A success clears m_answered, so a later failure asks without the "password needed" line.
    if (state.connected) {
        m_answered = false;
        return;
    }
    const kolv::SignInFailure &failure = state.signIn;
    // A cancelled question stays closed until an answer is applied, and a visible dialog is not
    // reopened over itself.
    if (failure.kind == kolv::SignInFailure::Kind::None || m_cancelled || (m_dialog && m_dialog->isVisible()))
        return;
    const QString note = QStringLiteral("Der Datenbankserver verlangt eine Anmeldung mit Benutzername und Passwort.");
    if (failure.kind == kolv::SignInFailure::Kind::Refused)
        ask(note, failure.user,
            QStringLiteral("Die Anmeldung als „%1“ wurde abgelehnt: Benutzername oder Passwort ist falsch, oder "
                           "diese Anmeldung ist am Server nicht zugelassen.")
                .arg(failure.user),
            failure.detail);
    else if (m_answered)
        ask(note, failure.user, QStringLiteral("Für „%1“ ist ein Passwort nötig.").arg(failure.user), QString());
    else
        ask(note, failure.user, QString(), QString());
    m_forFailure = true;
}

void SignInPrompt::signInAs(const QString &login)
{
    kolv::Dictionary dictionary;
    // No path, a dictionary that cannot be read, or an engine other than a server all count as a
    // file installation.
    if (m_dm.connectionPath().isEmpty() || !kolv::readDictionary(m_dm.connectionPath(), &dictionary).isEmpty() ||
        dictionary.engine != kolv::Engine::Server) {
        m_ui.message(QStringLiteral("Diese Installation liegt in einer SQLite-Datei: dort meldet sich niemand an, "
                                    "wer die Datei schreiben darf, darf alles."));
        return;
    }
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->activateWindow();
        return;
    }
    m_forFailure = false;
    ask(QStringLiteral("Anmelden als: die Station verbindet sich mit diesem Benutzer neu und liest seine Rechte."),
        login.isEmpty() ? m_dm.connectionState().signIn.user : login, QString(), QString());
}

void SignInPrompt::ask(const QString &note, const QString &user, const QString &message, const QString &detail)
{
    dialog().setQuestion(note, user, message, detail);
    dialog().open();
}

void SignInPrompt::answered(int result)
{
    if (result != QDialog::Accepted) {
        // Cancelling "Anmelden als …" changes nothing; only cancelling the failed attempt's
        // question is remembered and reported.
        if (m_forFailure) {
            m_cancelled = true;
            if (m_changed)
                m_changed();
        }
        return;
    }
    const kolv::SignIn signIn = m_dialog->answer();
    // The attempt under way signs in the old way; the answer waits for its end.
    if (m_dm.connectionState().connecting)
        m_pending = signIn;
    else
        apply(signIn);
}

void SignInPrompt::apply(const kolv::SignIn &signIn)
{
    m_cancelled = false;
    m_answered = true;
    m_dm.setSignIn(signIn);
    if (m_changed)
        m_changed();
}

}  // namespace app
