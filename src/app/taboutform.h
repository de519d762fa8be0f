// "Hilfe" → "Über Quorvel-Pelvar": the facts of aboutfacts.h, and the line
// for a support request with a button that copies it.
#pragma once

#include "app/aboutfacts.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *parent = nullptr);
    // Fills the dialog; the caller gathers the facts when it opens.
    void setFacts(const app::AboutFacts &facts);

private:
    QPlainTextEdit *m_lines;
    QLineEdit *m_supportLine;
};
