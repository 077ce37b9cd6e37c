#pragma once

#include <QLabel>
#include <QStringList>

// The label of the status-bar texts. A plain text given shorter forms of
// itself may be given less room than it needs: it then shows the first of
// those forms that fits, so that it drops the words that can go rather
// than cutting a word or a figure, and all of it shows as its tooltip. It
// takes at least the room of its shortest form. Rich text keeps the width
// it needs.
class Win7Label : public QLabel
{
    Q_OBJECT

public:
    Win7Label(const QString &text, QWidget *parent = nullptr, bool glow = false);

    // Shows `text`, which gives way to `shortForms`, each shorter than the
    // one before, where the label is too narrow for it.
    void SetText(const QString &text, const QStringList &shortForms);
    // Gives each of `labels`, side by side in `room` pixels, the longest of
    // its forms that lets all of them fit, shortening as few as it can:
    // left to the layout, each would give up an equal share and shorten.
    static void FitTogether(const QList<Win7Label *> &labels, int room);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as shown in the label's present width.
    QString ShownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Whether the text may be shortened: it has shorter forms, and is plain.
    bool Shortenable() const;
    // The room the text is drawn in.
    int Room() const;
    // The width the label needs to show its `form`: 0 the text, 1 on its
    // shorter forms.
    int FormWidth(int form) const;

    bool m_glow;
    QStringList m_shortForms;
    // The form FitTogether chose; -1 where none did.
    int m_form = -1;
};
