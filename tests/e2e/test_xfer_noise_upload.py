"""Uploads from sx (1K blocks, CRC) through a relay that flips and drops bytes both ways: for each
seed noise reaches the line, the host's receiver reports the line errors it meets, and the upload
still ends complete and exact, never "Complete" with wrong data (see xfer_noise)."""

import harness
import xfer_noise


def test_noisy_uploads():
    xfer_noise.noisy_uploads(seeds=(4, 5), size=12000)


if __name__ == "__main__":
    harness.run([test_noisy_uploads])
