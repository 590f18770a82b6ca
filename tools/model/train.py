#!/usr/bin/python3
"""Trains the character classifiers on harvested 16x16 patterns.

Input: sample files written by model_harvest (records of a label, a source,
a group and the 256-byte pattern the recognizer's networks see: ink 0,
background 255). Output, in the library's binary forms, for model_export to
load and write as text with the library's own writers:
  fc.bin      fully connected network (header of five int32, then doubles)
  cnn.bin     convolutional network (int32 sizes and float32 values)
  labels.txt  one label per class
  heldout.bin the held-back patterns with the class each trained network
              gives them, computed on the exported values
The forward passes below are the library's: the fully connected network has
a sigmoid hidden layer and divides its outputs by 1024; the convolutional one
runs 'same' convolutions with ReLU, 2x2 max pooling, and flattens row,
column, channel.
"""
import argparse
import struct
import sys

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

RECORD = np.dtype([("label", "S8"), ("source", "u1"), ("layout", "u1"), ("pad", "u2"),
                   ("group", "<u4"), ("pattern", "u1", (256,))])
MAGIC = b"ZSMP"

# Class order of the shipped models: digits, the usage syllables and the
# province words of the code table, then the reject label.
DIGITS = [str(d) for d in range(10)]
USAGE = ["WA", "WB", "WC", "WD", "WE", "WF", "WG", "WH", "WI", "WJ", "WK", "WL", "ZU", "ZV",
         "A", "B", "C", "D", "E", "ZQ", "ZR", "ZS", "ZT", "F", "G", "H", "I", "J", "K", "L",
         "M", "N", "P", "Q", "R", "S", "T", "U", "V", "X", "Y"]
PROVINCE = ["ZA", "ZB", "ZC", "ZD", "ZE", "ZF", "ZG", "ZH", "ZI", "ZJ", "ZK", "ZL", "ZM", "ZN",
            "ZO", "ZP"]
CLASSES = DIGITS + USAGE + PROVINCE + ["!"]


def read_samples(paths):
    parts = []
    for path in paths:
        with open(path, "rb") as f:
            head = f.read(12)
            if len(head) != 12 or head[:4] != MAGIC:
                sys.exit("train.py: %s is not a sample file" % path)
            version, count = struct.unpack("<II", head[4:])
            if version != 1:
                sys.exit("train.py: %s has version %d" % (path, version))
            data = np.frombuffer(f.read(), dtype=RECORD)
            if len(data) != count:
                sys.exit("train.py: %s holds %d records, its header says %d" % (path, len(data), count))
            parts.append(data)
    return np.concatenate(parts) if parts else np.zeros(0, dtype=RECORD)


class FcNet(nn.Module):
    def __init__(self, hidden, classes):
        super().__init__()
        self.hidden = nn.Linear(256, hidden)
        self.out = nn.Linear(hidden, classes)

    def forward(self, x):
        return self.out(torch.sigmoid(self.hidden(x.view(x.shape[0], 256))))


class ConvNet(nn.Module):
    def __init__(self, c1, c2, k1, k2, fc, classes):
        super().__init__()
        self.conv1 = nn.Conv2d(1, c1, k1, padding=k1 // 2)
        self.conv2 = nn.Conv2d(c1, c2, k2, padding=k2 // 2)
        self.fc1 = nn.Linear(16 * c2, fc)
        self.fc2 = nn.Linear(fc, classes)
        self.c2 = c2

    def forward(self, x):
        x = x.view(x.shape[0], 1, 16, 16)
        x = F.max_pool2d(F.relu(self.conv1(x)), 2)
        x = F.max_pool2d(F.relu(self.conv2(x)), 2)
        # row, column, channel order, as the library flattens
        x = x.permute(0, 2, 3, 1).reshape(x.shape[0], 16 * self.c2)
        return self.fc2(F.relu(self.fc1(x)))


def train(model, x, y, weights, epochs, seed, lr):
    g = torch.Generator().manual_seed(seed)
    opt = torch.optim.Adam(model.parameters(), lr=lr, weight_decay=1e-5)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, epochs)
    n = x.shape[0]
    batch = 256
    for epoch in range(epochs):
        model.train()
        order = torch.randperm(n, generator=g)
        total = 0.0
        for i in range(0, n, batch):
            idx = order[i:i + batch]
            opt.zero_grad()
            loss = F.cross_entropy(model(x[idx]), y[idx], weight=weights)
            loss.backward()
            opt.step()
            total += float(loss) * len(idx)
        sched.step()
        print("  epoch %d loss %.4f" % (epoch + 1, total / max(n, 1)), flush=True)


# ---- the library's forward passes on the exported values ----

def fc_export(model):
    w1 = model.hidden.weight.detach().numpy().astype(np.float32)
    b1 = model.hidden.bias.detach().numpy().astype(np.float32)
    # the library divides the output sums by 1024
    w2 = (model.out.weight.detach().numpy().astype(np.float64) * 1024.0).astype(np.float32)
    b2 = (model.out.bias.detach().numpy().astype(np.float64) * 1024.0).astype(np.float32)
    return w1, b1, w2, b2


def fc_classes(params, inputs):
    w1, b1, w2, b2 = (p.astype(np.float64) for p in params)
    h = 1.0 / (1.0 + np.exp(-(inputs @ w1.T + b1)))
    out = (h @ w2.T + b2) * 0.0009765625
    return out.argmax(axis=1)


def cnn_export(model):
    k1 = model.conv1.weight.detach().numpy().astype(np.float32).transpose(2, 3, 1, 0)  # [dy][dx][i][o]
    k2 = model.conv2.weight.detach().numpy().astype(np.float32).transpose(2, 3, 1, 0)
    fc1 = model.fc1.weight.detach().numpy().astype(np.float32).T  # [input][output]
    fc2 = model.fc2.weight.detach().numpy().astype(np.float32).T
    return (k1, model.conv1.bias.detach().numpy().astype(np.float32),
            k2, model.conv2.bias.detach().numpy().astype(np.float32),
            np.ascontiguousarray(fc1), model.fc1.bias.detach().numpy().astype(np.float32),
            np.ascontiguousarray(fc2), model.fc2.bias.detach().numpy().astype(np.float32))


def cnn_classes(params, inputs):
    k1, b1, k2, b2, fc1, bf1, fc2, bf2 = params
    m = ConvNet(k1.shape[3], k2.shape[3], k1.shape[0], k2.shape[0], fc1.shape[1], fc2.shape[1]).double()
    with torch.no_grad():
        m.conv1.weight.copy_(torch.from_numpy(k1.transpose(3, 2, 0, 1).astype(np.float64)))
        m.conv1.bias.copy_(torch.from_numpy(b1.astype(np.float64)))
        m.conv2.weight.copy_(torch.from_numpy(k2.transpose(3, 2, 0, 1).astype(np.float64)))
        m.conv2.bias.copy_(torch.from_numpy(b2.astype(np.float64)))
        m.fc1.weight.copy_(torch.from_numpy(fc1.T.astype(np.float64)))
        m.fc1.bias.copy_(torch.from_numpy(bf1.astype(np.float64)))
        m.fc2.weight.copy_(torch.from_numpy(fc2.T.astype(np.float64)))
        m.fc2.bias.copy_(torch.from_numpy(bf2.astype(np.float64)))
        return m(torch.from_numpy(inputs)).argmax(dim=1).numpy()


def write_fc(path, params):
    w1, b1, w2, b2 = params
    hidden, inputs = w1.shape
    classes = w2.shape[0]
    with open(path, "wb") as f:
        f.write(struct.pack("<5i", 16, 16, inputs, hidden, classes))
        for j in range(hidden):
            f.write(np.concatenate(([b1[j]], w1[j])).astype("<f8").tobytes())
        for i in range(classes):
            f.write(np.concatenate(([b2[i]], w2[i])).astype("<f8").tobytes())


def write_cnn(path, params):
    k1, b1, k2, b2, fc1, bf1, fc2, bf2 = params
    with open(path, "wb") as f:
        f.write(struct.pack("<2i", 16, 16))
        for k, b in ((k1, b1), (k2, b2)):
            f.write(struct.pack("<4i", *k.shape))
            f.write(k.astype("<f4").tobytes())
            f.write(struct.pack("<i", b.shape[0]))
            f.write(b.astype("<f4").tobytes())
        for m, b in ((fc1, bf1), (fc2, bf2)):
            f.write(struct.pack("<2i", *m.shape))
            f.write(m.astype("<f4").tobytes())
            f.write(struct.pack("<i", b.shape[0]))
            f.write(b.astype("<f4").tobytes())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("samples", nargs="+")
    ap.add_argument("--out", required=True, help="folder for the binary models")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--epochs", type=int, default=30)
    ap.add_argument("--hidden", type=int, default=160)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--holdout", type=int, default=10, help="one group in N is held back")
    args = ap.parse_args()

    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    torch.use_deterministic_algorithms(True)

    data = read_samples(args.samples)
    index = {c: i for i, c in enumerate(CLASSES)}
    labels = np.array([index.get(l.decode(), -1) for l in data["label"]], dtype=np.int64)
    keep = labels >= 0
    if not keep.all():
        print("train.py: %d samples with unknown labels skipped" % int((~keep).sum()))
    data, labels = data[keep], labels[keep]
    inputs = data["pattern"].astype(np.float32) / np.float32(255.0)
    held = (data["group"] % args.holdout) == 0
    print("samples: %d for training, %d held back" % (int((~held).sum()), int(held.sum())))
    counts = np.bincount(labels[~held], minlength=len(CLASSES))
    for c, n in zip(CLASSES, counts):
        if n == 0:
            print("train.py: no training sample of class %s" % c)

    x = torch.from_numpy(inputs[~held])
    y = torch.from_numpy(labels[~held])
    # rare classes weigh more, at most 20 times a common one
    freq = np.maximum(counts, 1).astype(np.float64)
    w = np.minimum(freq.max() / freq, 20.0) ** 0.5
    weights = torch.tensor(w / w.mean(), dtype=torch.float32)

    results = {}
    print("fully connected network, %d hidden units" % args.hidden)
    fc = FcNet(args.hidden, len(CLASSES))
    train(fc, x, y, weights, args.epochs, args.seed, 3e-3)
    results["fc"] = fc_export(fc)
    print("convolutional network")
    cnn = ConvNet(16, 32, 5, 3, 128, len(CLASSES))
    train(cnn, x, y, weights, args.epochs, args.seed + 1, 2e-3)
    results["cnn"] = cnn_export(cnn)

    write_fc(args.out + "/fc.bin", results["fc"])
    write_cnn(args.out + "/cnn.bin", results["cnn"])
    with open(args.out + "/labels.txt", "w") as f:
        for c in CLASSES:
            f.write(c + "\n")

    hx = inputs[held].astype(np.float64)
    hy = labels[held]
    fc_cls = fc_classes(results["fc"], hx)
    cnn_cls = cnn_classes(results["cnn"], hx)
    for name, cls in (("fc", fc_cls), ("cnn", cnn_cls)):
        right = int((cls == hy).sum())
        print("%s: %d of %d held-back samples right (%.2f %%)" % (name, right, len(hy), 100.0 * right / max(len(hy), 1)))
    with open(args.out + "/heldout.bin", "wb") as f:
        f.write(struct.pack("<4sI", b"ZHLD", len(hy)))
        for p, t, a, b in zip(data["pattern"][held], hy, fc_cls, cnn_cls):
            f.write(p.tobytes())
            f.write(struct.pack("<3i", int(t), int(a), int(b)))


if __name__ == "__main__":
    main()
