/*
 * Deletes any popup that is still open when its owner is destroyed.
 */
#include "QuickInfoOwner.h"

#include "QuickInfo.h"

QuickInfoOwner::~QuickInfoOwner()
{
    delete quickInfo;
}
