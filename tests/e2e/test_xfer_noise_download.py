"""Downloads by 1K-XMODEM-CRC to rx through a relay that flips and drops bytes both ways: for each
seed noise reaches the line, the host's sender reports the line errors it meets, and the download
still ends complete and exact (see xfer_noise)."""

import harness
import xfer_noise


def test_noisy_downloads():
    xfer_noise.noisy_downloads(seeds=(1, 2), size=12000)


if __name__ == "__main__":
    harness.run([test_noisy_downloads])
