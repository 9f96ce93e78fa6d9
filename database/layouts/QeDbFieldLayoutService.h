#pragma once
// The layouts library's answer to what field variables ask of it: the
// current layout's page setup and the hyperlinks of a field. Installed with
// the layout classes, removed with them.

void qedbInstallFieldLayoutAccess();
void qedbRemoveFieldLayoutAccess();
