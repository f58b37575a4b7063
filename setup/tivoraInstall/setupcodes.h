#pragma once

// The installer's own failure codes, beside the copy's 1000, 1002 and 1003.

// The installation folder cannot be made.
constexpr int kInstallFolderFailed = 1001;
// The package holds no client program.
constexpr int kClientProgramMissing = 1004;
// The lock that keeps a second installer out cannot be taken (its folder cannot be made safely).
constexpr int kInstallLockFailed = 1005;
