/*
 * Builds the check combo box on a checkable item model and wires it to the private part, which
 * does the toggling, the edit text and the event filtering. An activated item reaches
 * toggleCheckState, which writes a new state into the model. The model's checkStateChanged, and
 * every row insertion or removal, lead to updateCheckedItems, which rewrites the edit field and
 * emits checkedItemsChanged.
 */
#include "widgets/QxtCheckComboBox.h"

#include "widgets/QxtCheckComboBoxPrivate.h"
#include "widgets/QxtCheckComboModel.h"

#include <QAbstractItemView>
#include <QLineEdit>

QxtCheckComboBox::QxtCheckComboBox(QWidget *parent)
    : QComboBox(parent)
    , d(new QxtCheckComboBoxPrivate)
{
    d->QXT_setPublic(this);

    auto *model = new QxtCheckComboModel(this);
    setModel(model);
    // The wheel and keys over the closed box also emit activated; toggleCheckState ignores those
    // unless the list is visible.
    connect(this, QOverload<int>::of(&QComboBox::activated), d, &QxtCheckComboBoxPrivate::toggleCheckState);
    connect(model, &QxtCheckComboModel::checkStateChanged, d, &QxtCheckComboBoxPrivate::updateCheckedItems);
    connect(model, &QAbstractItemModel::rowsInserted, d, &QxtCheckComboBoxPrivate::updateCheckedItems);
    connect(model, &QAbstractItemModel::rowsRemoved, d, &QxtCheckComboBoxPrivate::updateCheckedItems);

    // The field only shows what is checked: nothing typed there may reach
    // the combo box or become an item.
    auto *edit = new QLineEdit(this);
    edit->setReadOnly(true);
    setLineEdit(edit);
    disconnect(edit, nullptr, this, nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), d, &QxtCheckComboBoxPrivate::updateText);

    // Filtering the combo box, the list, its popup window and the viewport lets eventFilter tell a
    // press on the popup frame from one on an item, and handle keys wherever focus is.
    view()->installEventFilter(d);
    view()->window()->installEventFilter(d);
    view()->viewport()->installEventFilter(d);
    installEventFilter(d);
}

QxtCheckComboBox::~QxtCheckComboBox()
{
    delete d;
}

Qt::CheckState QxtCheckComboBox::itemCheckState(int index) const
{
    return static_cast<Qt::CheckState>(itemData(index, Qt::CheckStateRole).toInt());
}

void QxtCheckComboBox::setItemCheckState(int index, Qt::CheckState state)
{
    setItemData(index, int(state), Qt::CheckStateRole);
}

QStringList QxtCheckComboBox::checkedItems() const
{
    QStringList items;
    if (!model())
        return items;
    const QModelIndex start = model()->index(0, modelColumn(), rootModelIndex());
    // Searches the whole column from row 0 with no hit limit (-1). Only Qt::Checked matches, so
    // partially checked items are left out.
    const QModelIndexList hits = model()->match(start, Qt::CheckStateRole, int(Qt::Checked), -1, Qt::MatchExactly);
    for (const QModelIndex &hit : hits)
        items += hit.data().toString();
    return items;
}

void QxtCheckComboBox::setCheckedItems(const QStringList &items)
{
    for (const QString &text : items) {
        // Only the first item with that exact text is checked, and unknown texts are skipped.
        // Items not listed keep their state.
        const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            setItemCheckState(index, Qt::Checked);
    }
}

QString QxtCheckComboBox::separator() const
{
    return d->separator;
}

void QxtCheckComboBox::setSeparator(const QString &separator)
{
    if (d->separator == separator)
        return;
    d->separator = separator;
    d->updateCheckedItems();
}

QString QxtCheckComboBox::defaultText() const
{
    return d->defaultText;
}

void QxtCheckComboBox::setDefaultText(const QString &text)
{
    if (d->defaultText == text)
        return;
    d->defaultText = text;
    d->updateCheckedItems();
}

void QxtCheckComboBox::hidePopup()
{
    // A click on an item of the list leaves the popup open so that more
    // items can be toggled; a click on its frame or outside it closes it.
    if (d->popupFramePressed)
        QComboBox::hidePopup();
}
