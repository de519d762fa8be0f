// The long list repaints a wide change of check marks in view without laying
// out its many rows again, and still lays them out for a change that can
// alter a row's size.
#include "ui/longlistview.h"

#include <QEvent>
#include <QPaintEvent>
#include <QStringListModel>
#include <QtTest>

namespace {

// Counts the layouts of all rows and collects what the viewport paints.
class WatchedList : public LongListView
{
public:
    // Counts calls to the full row layout; the test zeroes it once the list has settled, so only
    // layouts caused by the change are counted.
    int layouts = 0;
    // Union of every region the viewport was asked to paint, reset just before the change so that
    // it shows only the repaint that follows it.
    QRegion painted;

    void doItemsLayout() override
    {
        ++layouts;
        LongListView::doItemsLayout();
    }

protected:
    // Records the region of each paint event and then passes the event on unchanged, so the list
    // still paints as it would.
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return LongListView::viewportEvent(event);
    }
};

class TickModel : public QStringListModel
{
public:
    using QStringListModel::QStringListModel;
    // Rows reported as Checked under the check state role; every other row reads Unchecked.
    QSet<int> ticked;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::CheckStateRole)
            return ticked.contains(index.row()) ? Qt::Checked : Qt::Unchecked;
        return QStringListModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QStringListModel::flags(index) | Qt::ItemIsUserCheckable;
    }
    // Emits one dataChanged over every row, 0 to 4999 here, so a single change spans the whole
    // list; an empty roles list names no role.
    void changedAll(const QList<int> &roles) { emit dataChanged(index(0), index(rowCount() - 1), roles); }
};

}  // namespace

class TestLongListView : public QObject
{
    Q_OBJECT

private slots:
    void wideChangeInView_data()
    {
        QTest::addColumn<QList<int>>("roles");
        QTest::addColumn<bool>("laidOutAgain");
        QTest::newRow("check marks") << QList<int>{Qt::CheckStateRole} << false;
        QTest::newRow("texts") << QList<int>{Qt::DisplayRole} << true;
        // An empty roles list gives the view no roles to judge by, so the test expects the rows to
        // be laid out again.
        QTest::newRow("roles not named") << QList<int>{} << true;
    }

    void wideChangeInView()
    {
        QFETCH(QList<int>, roles);
        QFETCH(bool, laidOutAgain);
        QStringList names;
        for (int i = 0; i < 5000; ++i)
            names << QStringLiteral("Person %1").arg(i);
        TickModel model(names);
        WatchedList list;
        list.setUniformItemSizes(true);
        list.setModel(&model);
        list.resize(200, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCoreApplication::processEvents();
        list.scrollTo(model.index(2000));
        QCoreApplication::processEvents();
        // The row two below the top visible one, near row 2000 after the scroll; the next check
        // makes sure it lies wholly in view.
        const QRect changedRow = list.visualRect(model.index(list.indexAt(QPoint(0, 0)).row() + 2));
        QVERIFY(list.viewport()->rect().contains(changedRow));
        list.layouts = 0;
        list.painted = QRegion();

        // Ticks the row that changedRow shows, so its check mark changes and it must be repainted.
        model.ticked.insert(list.indexAt(changedRow.center()).row());
        model.changedAll(roles);
        QTRY_VERIFY(list.painted.contains(changedRow));
        // Lets any layout queued by the change run before the count is read, so a deferred layout
        // is not missed.
        QCoreApplication::processEvents();
        // Only the check-mark case expects no layout; text changes and unnamed roles expect at
        // least one.
        QCOMPARE(list.layouts > 0, laidOutAgain);
    }
};

QTEST_MAIN(TestLongListView)
#include "tst_longlistview.moc"
