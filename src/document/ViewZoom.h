#pragma once

class frmNotePad;

// Zoom of a document window's view: the text of an editor window, the page of a browser
// window. Steps of the usual ladder from 25 % to 500 %; step +1 zooms in, -1 out, 0 returns
// to 100 %. The new zoom shows in the status text for a moment. Nothing of it is saved.
void ZoomView(frmNotePad *window, int step);

// The zoom level after `percent` one step in (+1) or out (-1), or 100 for step 0.
int NextZoom(int percent, int step);
