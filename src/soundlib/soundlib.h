// soundlib: placeholder until the audio library lands.
#pragma once
