#include "RssController.h"

RssController::RssController(QObject *parent)
    : QObject(parent)
{ }

void RssController::Check(bool) { }

void RssController::Save() { }

void RssController::Download() { }
