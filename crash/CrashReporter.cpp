#include "CrashReporter.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CrashReporter::CrashReporter(const QString &dumpPath, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Zevra crash reporter"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(tr("Zevra has crashed. The crash dump is %1.").arg(dumpPath), this);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto *close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close);
}
