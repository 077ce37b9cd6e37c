/*
 * Defines, each with its default value, the globals that Global.h declares.
 */
#include "Global.h"

namespace Global {
Account UserAccount;
AdFactoryStruct AdFactory;
float NewestVersion = 0;
QString InternalUserData;
ProgramStateStruct ProgramState;
} // namespace Global
