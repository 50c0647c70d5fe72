/*
 * Wraps a QTreeWidget as a flat list of recordings addressed by row number. CreateColumns sets
 * headers and fixed widths from a language flag and records those widths for FitColumnsToText.
 * InsertRow fills a row from a scan's CRecordingRow, keeping the raw path bytes in an item role
 * beside the displayed text. Archived and repaired marks are appended to cell text and tracked so
 * repeated calls don't stack them. Lookups of a missing row return empty, false or -1, and changes
 * to a missing row do nothing.
 */
#include "app/RecordingListCtrl.h"

#include "library/ResString.h"
#include "resources/WindowControls.h"

#include <QHeaderView>

#include <algorithm>

namespace {
// These are custom data roles, kept apart from the display text: the path bytes live on the path
// column and the archived flag on the size column.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kArchivedRole = Qt::UserRole + 2;
// A space followed by a check mark. SetArchived appends it to the size text and later chops its
// length off again.
const QString kArchivedMark = QStringLiteral(" \u2713");
} // namespace

CRecordingListCtrl::CRecordingListCtrl(QWidget* pParent) : QTreeWidget(pParent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Sets an 11-pixel font. The style sheet fills in the skin palette's base colour for the list
    // border and the header background.
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    // Every row white on black, the header too.
    setStyleSheet(QStringLiteral("QTreeWidget { background: black; color: white; border: 1px solid %1; }"
                                 "QTreeWidget::item { color: white; background: black; }"
                                 "QTreeWidget::item:selected { color: white; background: #2b5f8a; }"
                                 "QHeaderView::section { background: %1; color: white; border: 0px; padding: 1px; }")
                      .arg(SkinPalette().color(QPalette::Base).name()));
}

void CRecordingListCtrl::CreateColumns(bool bKorean)
{
    struct Column {
        unsigned int nKorean, nEnglish;
        int nWidthKorean, nWidthEnglish;
    };
    // Each entry holds the Korean and English string resource numbers for LoadResString, then the
    // Korean and English widths in pixels. A width of 0 hides the column, which is why columns 0
    // and 5 never show. The entries must follow the Column enum's order.
    static const Column kColumns[kColumnCount] = {
        {405, 406, 0, 0}, {431, 442, 40, 60}, {407, 408, 130, 180},
        {443, 444, 40, 60}, {409, 410, 90, 90}, {411, 412, 0, 0},
    };
    setColumnCount(kColumnCount);
    QStringList headers;
    for (const Column& column : kColumns)
        headers << LoadResString(bKorean ? column.nKorean : column.nEnglish);
    setHeaderLabels(headers);
    QHeaderView* pHeader = header();
    pHeader->setSectionsClickable(false);
    pHeader->setSectionsMovable(false);
    pHeader->setStretchLastSection(false);
    pHeader->setMinimumSectionSize(0);
    // Fixed sections and an unclickable header keep the designed widths until FitColumnsToText
    // changes them.
    pHeader->setSectionResizeMode(QHeaderView::Fixed);
    pHeader->setDefaultAlignment(Qt::AlignCenter);
    for (int i = 0; i < kColumnCount; ++i) {
        const int nWidth = bKorean ? kColumns[i].nWidthKorean : kColumns[i].nWidthEnglish;
        m_arrDesignedWidths[i] = nWidth;
        setColumnWidth(i, nWidth);
        setColumnHidden(i, nWidth == 0);
    }
}

QString CRecordingListCtrl::GetItemText(int nRow, int nColumn) const
{
    const QTreeWidgetItem* pItem = topLevelItem(nRow);
    return pItem ? pItem->text(nColumn) : QString();
}

QByteArray CRecordingListCtrl::GetItemPath(int nRow) const
{
    const QTreeWidgetItem* pItem = topLevelItem(nRow);
    return pItem ? pItem->data(kColumnPath, kPathRole).toByteArray() : QByteArray();
}

void CRecordingListCtrl::InsertRow(int nRow, const CRecordingRow& row)
{
    auto* pItem = new QTreeWidgetItem;
    // Names are bytes to the file system: the text is for the eye, the path is kept as it came.
    pItem->setData(kColumnPath, kPathRole, QByteArray::fromStdString(row.path));
    // The cells follow the Column enum's order. Each is decoded as UTF-8 only for display, so the
    // stored path bytes stay exact.
    const std::string* cells[kColumnCount] = {&row.name, &row.kind, &row.date, &row.rear, &row.size, &row.path};
    for (int i = 0; i < kColumnCount; ++i) {
        pItem->setText(i, QString::fromUtf8(*cells[i]));
        pItem->setTextAlignment(i, i == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignCenter));
        pItem->setForeground(i, Qt::white);
        pItem->setBackground(i, Qt::black);
    }
    insertTopLevelItem(nRow, pItem);
}

void CRecordingListCtrl::MarkRepaired(int nRow, const QString& strMark, const QString& strDetails)
{
    QTreeWidgetItem* pItem = topLevelItem(nRow);
    if (!pItem)
        return;
    constexpr int kColumnDate = 2;
    // The mark is appended only when the date doesn't already end with it, so repeated calls leave
    // a single mark. The tooltip is replaced each time.
    if (!pItem->text(kColumnDate).endsWith(strMark))
        pItem->setText(kColumnDate, pItem->text(kColumnDate) + strMark);
    for (int i = 0; i < kColumnCount; ++i)
        pItem->setToolTip(i, strDetails);
}

void CRecordingListCtrl::SetArchived(int nRow, bool bArchived, const QString& strTip)
{
    QTreeWidgetItem* pItem = topLevelItem(nRow);
    // Returning when the state already matches keeps chop from cutting real size text off a row
    // that has no mark, and keeps the mark from doubling.
    if (!pItem || IsArchived(nRow) == bArchived)
        return;
    QString strSize = pItem->text(kColumnSize);
    if (bArchived)
        strSize += kArchivedMark;
    else
        strSize.chop(kArchivedMark.size());
    pItem->setText(kColumnSize, strSize);
    pItem->setData(kColumnSize, kArchivedRole, bArchived);
    for (int i = 0; i < kColumnCount; ++i)
        pItem->setToolTip(i, bArchived ? strTip : QString());
}

bool CRecordingListCtrl::IsArchived(int nRow) const
{
    const QTreeWidgetItem* pItem = topLevelItem(nRow);
    return pItem && pItem->data(kColumnSize, kArchivedRole).toBool();
}

void CRecordingListCtrl::SelectOnly(int nRow)
{
    clearSelection();
    QTreeWidgetItem* pItem = topLevelItem(nRow);
    if (pItem) {
        pItem->setSelected(true);
        // setCurrentItem also makes the row current, so keyboard moves start from it rather than
        // from an earlier row.
        setCurrentItem(pItem, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

int CRecordingListCtrl::GetFirstSelected() const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected())
            return i;
    }
    return -1;
}

void CRecordingListCtrl::EnsureVisible(int nRow)
{
    if (QTreeWidgetItem* pItem = topLevelItem(nRow))
        scrollToItem(pItem);
}

void CRecordingListCtrl::FitColumnsToText()
{
    ensurePolished();
    for (int i = 0; i < kColumnCount; ++i) {
        if (!isColumnHidden(i))
            setColumnWidth(i, std::max(m_arrDesignedWidths[i], topLevelItemCount() > 0 ? sizeHintForColumn(i) : 0));
    }
}
