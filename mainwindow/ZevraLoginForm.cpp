// Zevra: the login form of an anonymous session, the account status and
// the ads.
#include "Zevra.h"

void Zevra::prepareAnonymousWidgets() { }

void Zevra::loginSlot() { }

void Zevra::hidePrompt() { }

void Zevra::showExtLoginForm() { }

void Zevra::hideExtLoginForm() { }

void Zevra::Login(bool) { }

void Zevra::handleLogin(ZevraHostClient::LoginStatus) { }

void Zevra::UpdateAccountStatus(bool) { }

void Zevra::LoadAds() { }
