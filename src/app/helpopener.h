// The operator's guide in a window of its own, opened from "Hilfe" →
// "Bedienungsanleitung" at its beginning and with F1 at the section of the
// window in front (helptopics.h). The guide is shown by the station itself,
// so that it opens on a machine without a web browser too.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

class QTextBrowser;
class QWidget;

namespace app {

class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent);
    // Shows the guide file at the section; says so when the file is missing.
    void showGuide(const QString &guideFile, const QString &section);
    // The page and section shown, as a URL.
    QString shownUrl() const;

private:
    QTextBrowser *m_browser;
};

// Catches F1 in every window under mainWindow (the application's event
// filter) and opens the guide there.
class HelpOpener : public QObject
{
    Q_OBJECT

public:
    HelpOpener(QWidget *mainWindow, const QString &guideFile);
    ~HelpOpener() override;

    // The guide at the section, in a window belonging to front: a window
    // below a modal dialog would take no input while the dialog is open.
    void open(QWidget *front, const QString &section);
    HelpWindow *window() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_main;
    QString m_guideFile;
    QPointer<HelpWindow> m_window;
};

}  // namespace app
