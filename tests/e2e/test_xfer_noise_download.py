"""Downloads by 1K-XMODEM-CRC to rx through a relay that flips and drops bytes both ways: complete
and exact, or failed with the engine's message; never "Complete" with wrong data."""

import harness
import xfer_noise


def test_noisy_downloads():
    xfer_noise.noisy_downloads(seeds=(1, 2), size=12000)


if __name__ == "__main__":
    harness.run([test_noisy_downloads])
