#pragma once

#include <QComboBox>
#include <QStringList>

class QxtCheckComboBoxPrivate;

// A combo box whose items carry check boxes. The edit field shows the
// checked items joined by the separator, or the default text when none is
// checked; the popup stays open while items are toggled with the mouse and
// closes on a click outside the list, Return, Enter or Escape.
class QxtCheckComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString separator READ separator WRITE setSeparator)
    Q_PROPERTY(QString defaultText READ defaultText WRITE setDefaultText)
    Q_PROPERTY(QStringList checkedItems READ checkedItems WRITE setCheckedItems)

public:
    explicit QxtCheckComboBox(QWidget *parent = nullptr);
    ~QxtCheckComboBox() override;

    Qt::CheckState itemCheckState(int index) const;
    void setItemCheckState(int index, Qt::CheckState state);

    QStringList checkedItems() const;

    QString separator() const;
    void setSeparator(const QString &separator);
    QString defaultText() const;
    void setDefaultText(const QString &text);

    void hidePopup() override;

public slots:
    void setCheckedItems(const QStringList &items);

signals:
    void checkedItemsChanged(const QStringList &items);

private:
    friend class QxtCheckComboBoxPrivate;
    QxtCheckComboBoxPrivate *d;
};
