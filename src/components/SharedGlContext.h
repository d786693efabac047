#pragma once

// The web engine composes its pages with OpenGL contexts that share with one global
// context. The engine's library, once linked, arranges for that context to be made when
// the application object is built, which loads the GL driver (and with Mesa, libLLVM) in
// every run, also in one that never shows a page.
//
// deferSharedGlContext(), called before the application object is built, puts an empty
// placeholder in the global slot so nothing creates the context at start-up.
// ensureSharedGlContext(), called before the first web view is made, creates the real
// context then. Where no GL is available the context fails to create and the engine draws
// its pages in software, as it would at start-up.
namespace sharedgl {

void deferSharedGlContext();
void ensureSharedGlContext();

// Creates the context on the calling thread (one other than the window's), for a start that
// is about to show a web page, and hands it to the window's thread: the next
// ensureSharedGlContext() takes it in place of making one. Must have returned before that
// call (the engine loader waits for its thread before the first profile is made).
void prepareSharedGlContext();

// True once a usable (created) global share context exists.
bool sharedGlContextCreated();

} // namespace sharedgl
