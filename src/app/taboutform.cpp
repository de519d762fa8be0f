/*
 * Builds the about dialog: a read-only multi-line field of facts, a read-only support line with a
 * button that copies it, and a close button. The dialog starts empty; setFacts fills both fields
 * from the given facts and can be called again to replace them.
 */
#include "app/taboutform.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent), m_lines(new QPlainTextEdit(this)), m_supportLine(new QLineEdit(this))
{
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("Über Quorvel-Pelvar"));
    auto *title =
        new QLabel(QStringLiteral("<b>Quorvel-Pelvar</b> – Erfassungsstation für Fingerabdruck-Terminals"), this);
    m_lines->setObjectName(QStringLiteral("facts"));
    m_lines->setReadOnly(true);
    // Each fact stays on its own line; longer ones scroll sideways instead of breaking.
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_supportLine->setObjectName(QStringLiteral("supportLine"));
    m_supportLine->setReadOnly(true);
    auto *copy = new QPushButton(QStringLiteral("Zeile kopieren"), this);
    copy->setObjectName(QStringLiteral("copyLine"));
    // Copies whatever setFacts last put in the support line.
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_supportLine->text()); });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    // The only button rejects, so the dialog never ends as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *supportRow = new QHBoxLayout;
    // Stretch 1 lets the line take the spare width while the button keeps its size.
    supportRow->addWidget(m_supportLine, 1);
    supportRow->addWidget(copy);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_lines, 1);
    layout->addWidget(new QLabel(QStringLiteral("Für eine Anfrage beim Support:"), this));
    layout->addLayout(supportRow);
    layout->addWidget(buttons);
    resize(760, 340);
}

void TAboutForm::setFacts(const app::AboutFacts &facts)
{
    m_lines->setPlainText(app::aboutLines(facts).join(QLatin1Char('\n')));
    m_supportLine->setText(app::supportLine(facts));
    // setText leaves the cursor at the end, so a line wider than the field would show only its
    // tail.
    m_supportLine->setCursorPosition(0);
}
