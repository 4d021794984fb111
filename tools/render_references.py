#!/usr/bin/python3
"""Renders metafiles as LibreOffice draws them, for tools/compare_metafiles (a developer's check).

    render_references.py JOBS WIDTH HEIGHT

Each line of JOBS: metafile<TAB>output.png. Each picture is drawn through LibreOffice's own
graphic import into a PNG fitted into WIDTH x HEIGHT, keeping its proportions. Needs Debian's
libreoffice-draw-nogui and python3-uno (not dependencies of the program); run it with Debian's
/usr/bin/python3, which has the uno module.
"""

import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.awt import Point, Size
from com.sun.star.beans import PropertyValue

PORT = 2083


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect():
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(120):
        try:
            return resolver.resolve(
                f"uno:socket,host=localhost,port={PORT};urp;StarOffice.ComponentContext")
        except Exception:
            time.sleep(0.5)
    raise SystemExit("LibreOffice did not answer")


def natural_size(graphic):
    """The picture's size in 0.01 mm; from its pixels at 96 dpi when it has none."""
    size = graphic.getPropertyValue("Size100thMM")
    if size.Width > 0 and size.Height > 0:
        return size.Width, size.Height
    pixels = graphic.getPropertyValue("SizePixel")
    return pixels.Width * 2540 // 96, pixels.Height * 2540 // 96


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    jobs, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    profile = tempfile.mkdtemp(prefix="render-references-")
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                               f"-env:UserInstallation=file://{profile}",
                               f"--accept=socket,host=localhost,port={PORT};urp;"])
    context = connect()
    manager = context.ServiceManager
    desktop = manager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    provider = manager.createInstanceWithContext("com.sun.star.graphic.GraphicProvider", context)
    failed = 0
    with open(jobs, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2:
                continue
            source, target = fields[0], fields[1]
            document = None
            try:
                # The export filter draws a shape at a given pixel size; a graphic alone
                # would be written at its own size.
                document = desktop.loadComponentFromURL("private:factory/sdraw", "_blank", 0,
                                                        (prop("Hidden", True),))
                graphic = provider.queryGraphic(
                    (prop("URL", uno.systemPathToFileUrl(os.path.abspath(source))),))
                shape = document.createInstance("com.sun.star.drawing.GraphicObjectShape")
                document.DrawPages.getByIndex(0).add(shape)
                shape.Graphic = graphic
                w, h = natural_size(shape.getPropertyValue("Graphic"))
                shape.Size = Size(w, h)
                shape.Position = Point(0, 0)
                scale = min(width / w, height / h)
                data = uno.Any("[]com.sun.star.beans.PropertyValue",
                               (prop("PixelWidth", max(1, round(w * scale))),
                                prop("PixelHeight", max(1, round(h * scale)))))
                exporter = manager.createInstanceWithContext(
                    "com.sun.star.drawing.GraphicExportFilter", context)
                exporter.setSourceDocument(shape)
                exporter.filter((prop("URL", uno.systemPathToFileUrl(os.path.abspath(target))),
                                 prop("MediaType", "image/png"), prop("FilterData", data)))
            except Exception as error:  # one bad file must not end the run
                failed += 1
                print(f"{source}: {error}", file=sys.stderr)
            finally:
                if document is not None:
                    document.close(True)
    try:
        desktop.terminate()
    except Exception:
        pass
    office.wait(timeout=60)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
