// The web page's GIF worker, put before the worker's module (its --pre-js):
// asked { seed: "decimal", keyAt: frame or -1 }, it makes the GIF of that
// run with the capture tool's writer (src/capture/web_gif.cpp) in virtual
// time, reporting { type: 'progress', done, frames } on the way, and answers
// { type: 'gif', bytes } or { type: 'failed', message }.
// Module is the module's own object here: its settings are added to it.
Module.errors = [];
Module.printErr = (text) => { Module.errors.push(text); };
Module.onRuntimeInitialized = () => {
  self.onmessage = ({ data }) => {
    // The seed's low and high 32 bits (no BigInt literals: the module's
    // optimiser does not read them).
    const seed = BigInt(data.seed);
    const low = Number(BigInt.asUintN(32, seed));
    const high = Number(BigInt.asUintN(32, seed / BigInt(4294967296)));
    const path = '/run.gif';
    const failed = Module.ccall('gif_make', 'number', ['number', 'number', 'number', 'string'],
                                [low, high, data.keyAt, path]);
    if (failed) {
      self.postMessage({ type: 'failed', message: Module.errors.join(' ') });
      return;
    }
    const bytes = FS.readFile(path);
    FS.unlink(path);
    self.postMessage({ type: 'gif', bytes }, [bytes.buffer]);
  };
  self.postMessage({ type: 'ready' });
};
