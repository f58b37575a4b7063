#pragma once

// Makes the shared images (":/images/...": window frame, logo, window buttons) available; a program
// calls it once before it shows its window.
void initSetupCommonResources();
