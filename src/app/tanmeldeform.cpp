#include "app/tanmeldeform.h"

#include "ui_tanmeldeform.h"

#include <QPushButton>

Tanmeldeform::Tanmeldeform(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::Tanmeldeform>())
{
    m_ui->setupUi(this);
    connect(m_ui->anmeldenbtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->abbrechenbtn, &QPushButton::clicked, this, &QDialog::reject);
    // Without a name libpq would sign in as whoever it finds; the operator
    // asked for means this one.
    connect(m_ui->benutzeredit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ui->anmeldenbtn->setEnabled(!text.trimmed().isEmpty()); });
}

Tanmeldeform::~Tanmeldeform() = default;

void Tanmeldeform::setQuestion(const QString &note, const QString &user, const QString &message, const QString &detail)
{
    m_ui->hinweis->setText(note);
    m_ui->benutzeredit->setText(user);
    m_ui->anmeldenbtn->setEnabled(!user.trimmed().isEmpty());
    m_ui->passwortedit->clear();
    m_ui->meldung->setText(message);
    m_ui->meldung->setToolTip(detail);
    m_ui->meldung->setVisible(!message.isEmpty());
    // Where the name is known, the password is what is missing.
    (user.isEmpty() ? m_ui->benutzeredit : m_ui->passwortedit)->setFocus();
}

kolv::SignIn Tanmeldeform::answer() const
{
    return {m_ui->benutzeredit->text().trimmed(), m_ui->passwortedit->text()};
}

void Tanmeldeform::done(int result)
{
    // The answer has been taken when finished() returns; the password stays
    // in the field no longer than the question.
    QDialog::done(result);
    m_ui->passwortedit->clear();
}
