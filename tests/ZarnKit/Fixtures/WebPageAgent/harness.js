// Runs the steps of window.__harnessSteps after the page has loaded: each step is
// either code evaluated like a web view's script evaluation (global scope) or a
// pause. The results go into a <pre> outside the body, as ASCII-only JSON text so
// that the serialised page carries them unchanged.
(function() {
  const steps = window.__harnessSteps || [];
  const results = [];
  function finish() {
    const text = JSON.stringify(results).replace(/[\u007f-\uffff<>&]/g, function(character) {
      return '\\u' + ('0000' + character.charCodeAt(0).toString(16)).slice(-4);
    });
    const out = document.createElement('pre');
    out.id = '__harnessResults';
    out.textContent = text;
    document.documentElement.appendChild(out);
  }
  function run(index) {
    if (index >= steps.length) { finish(); return; }
    const step = steps[index];
    if (step.wait) { setTimeout(function() { run(index + 1); }, step.wait); return; }
    let entry;
    try {
      const value = (0, eval)(step.code);
      entry = { value: value === undefined ? null : value };
    } catch (error) {
      entry = { error: String(error) };
    }
    results.push(entry);
    run(index + 1);
  }
  window.addEventListener('load', function() { setTimeout(function() { run(0); }, 0); });
})();
