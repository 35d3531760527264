// The terminal at the door: the one input keeps the focus (a badge reader
// types into it, then Enter), the on-screen keypad types a PIN or a time by
// touch, the clock runs, and an answer gives way to the idle screen after
// 5 seconds. Without this script the page still works: the field has the
// focus on load and the answer returns by its refresh.
'use strict';
(function () {
  const field = document.getElementById('code');
  if (!field) return;
  const keepFocus = () => {
    if (document.activeElement !== field) field.focus({ preventScroll: true });
  };
  // The radio buttons of the day may have the focus for a moment.
  field.addEventListener('blur', () => {
    setTimeout(() => {
      if (!document.activeElement || document.activeElement.type !== 'radio') keepFocus();
    }, 0);
  });
  keepFocus();

  for (const button of document.querySelectorAll('.keypad [data-key]')) {
    // A touch on the keypad leaves the focus in the field.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      const key = button.dataset.key;
      // Typed on the keypad it is a PIN, not a badge.
      if (field.dataset.keypadName) field.name = field.dataset.keypadName;
      if (key === 'back') {
        field.value = field.value.slice(0, -1);
      } else if (field.value.length < field.maxLength) {
        field.value += key;
      }
      keepFocus();
    });
  }

  const clock = document.getElementById('uhr');
  if (clock) {
    const show = () => {
      const now = new Date();
      clock.textContent = `${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')}`;
    };
    show();
    setInterval(show, 1000);
  }

  // After an answer, nothing of the person stays on the screen.
  const answer = document.querySelector('.answer');
  const secret = document.querySelector('input[name="T"]');
  if (answer && secret) {
    setTimeout(() => {
      window.location.replace(`terminal?T=${encodeURIComponent(secret.value)}`);
    }, 5000);
  }
}());
