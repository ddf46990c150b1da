// What the tests read from the page, in one place: the page's test hooks.
'use strict';
module.exports = {
  // The show time in ms the page drew last, and the music's position in ms.
  showTime: 'window.vantorShowTimeMs',
  musicPosition: 'window.vantorMusicMs',
  // How long the page took to draw that frame, in ms.
  drawTime: 'window.vantorDrawMs',
};
