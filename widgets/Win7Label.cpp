#include "Win7Label.h"

Win7Label::Win7Label(const QString &text, QWidget *parent, bool glow)
    : QLabel(text, parent)
    , m_glow(glow)
{ }
