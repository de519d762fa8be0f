// The long list costs the rows in view, not the rows of the model: a new
// reading of 100,000 persons and a change of every row's text or check mark
// ask the model about the rows shown only. And it is used as a list: one row
// chosen at a time, Tab leaves it, a click or Space ticks the row.
#include "ui/longlist.h"

#include <QAbstractListModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

namespace {

// Rows "Person 0" ... with check marks, noting every row it is asked about.
class CountingModel : public QAbstractListModel
{
public:
    int rows = 100000;
    QString prefix = QStringLiteral("Person ");
    QSet<int> ticked;
    mutable QSet<int> asked;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows; }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        asked.insert(row);
        return QAbstractListModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        asked.insert(index.row());
        if (role == Qt::DisplayRole)
            return prefix + QString::number(index.row());
        if (role == Qt::CheckStateRole)
            return ticked.contains(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole)
            return false;
        if (value.toInt() == Qt::Checked)
            ticked.insert(index.row());
        else
            ticked.remove(index.row());
        emit dataChanged(index, index, {role});
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
    }
    void readAgain(const QString &newPrefix)
    {
        beginResetModel();
        prefix = newPrefix;
        endResetModel();
    }
    void changedAll(const QList<int> &roles) { emit dataChanged(index(0, 0), index(rows - 1, 0), roles); }
};

struct Window
{
    QWidget top;
    LongList *list = new LongList;
    QLineEdit *next = new QLineEdit;
    CountingModel model;

    Window()
    {
        auto *layout = new QVBoxLayout(&top);
        layout->addWidget(list);
        layout->addWidget(next);
        list->setModel(&model);
        top.resize(240, 340);
        top.show();
    }
};

using Change = std::function<void(CountingModel &)>;

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestLongList : public QObject
{
    Q_OBJECT

private slots:
    void costsTheRowsInView_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("a new reading") << Change([](CountingModel &m) { m.readAgain(QStringLiteral("Neu ")); });
        QTest::newRow("every row's check mark") << Change([](CountingModel &m) {
            m.ticked.insert(50002);
            m.changedAll({Qt::CheckStateRole});
        });
        QTest::newRow("every row's text") << Change([](CountingModel &m) {
            m.prefix = QStringLiteral("Umbenannt ");
            m.changedAll({Qt::DisplayRole});
        });
        QTest::newRow("roles not named") << Change([](CountingModel &m) { m.changedAll({}); });
    }

    void costsTheRowsInView()
    {
        QFETCH(Change, change);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        w.list->scrollTo(w.model.index(50000, 0), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        const int first = w.list->rowAt(0);
        QVERIFY(first > 40000);

        w.model.asked.clear();
        change(w.model);
        // Painted: the rows in view show the change.
        QVERIFY(w.list->grab().width() > 0);
        QCoreApplication::processEvents();
        QVERIFY(!w.model.asked.isEmpty());
        QVERIFY2(w.model.asked.size() < 200, qPrintable(QString::number(w.model.asked.size())));
    }

    void usedAsAList()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        LongList *list = w.list;
        list->setFocus();
        list->setCurrentIndex(w.model.index(0, 0));
        QCOMPARE(list->rowHeight(0), list->verticalHeader()->defaultSectionSize());
        QVERIFY(list->rowHeight(0) >= list->fontMetrics().height() + 4);

        // One row chosen at a time, whole.
        QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(list->currentIndex().row(), 1);

        // Space ticks the current row, a click on the box the row clicked.
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(w.model.ticked.contains(1));
        const QRect row3 = list->visualRect(w.model.index(3, 0));
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = row3;
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        QVERIFY(w.model.ticked.contains(3));

        // The text fills the width, elided, without a scroll bar across.
        QCOMPARE(list->columnWidth(0), list->viewport()->width());

        // Tab goes on to the next control.
        QTest::keyClick(list, Qt::Key_Tab);
        QTRY_VERIFY(w.next->hasFocus());
    }
};

QTEST_MAIN(TestLongList)
#include "tst_longlist.moc"
