#pragma once

// Registers the task types that queued signals and signal spies carry
// (status, row type, list), once per test program.
void RegisterTaskMetaTypes();
