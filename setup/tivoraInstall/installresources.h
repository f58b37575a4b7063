#pragma once

// Makes the installer's images available; called once before the dialog is made.
void initInstallerResources();
