#pragma once

#include <QLabel>

// The label of the status-bar texts.
class Win7Label : public QLabel
{
    Q_OBJECT

public:
    Win7Label(const QString &text, QWidget *parent = nullptr, bool glow = false);

private:
    bool m_glow;
};
