"""LibreOffice, headless, for scripts that author or read documents through UNO.

One soffice per Office: its own profile folder and its own pipe name, stopped by its process id.
Used by the corpus builder and by the checks that read documents back.
"""
import os
import shutil
import subprocess
import time
import uuid

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


class Office:
    """soffice started with a profile inside work_dir; use as a context manager."""

    def __init__(self, work_dir):
        self.work_dir = os.path.abspath(work_dir)
        self.pipe = "varsync-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.proc = None
        self.desktop = None

    def __enter__(self):
        profile = os.path.join(self.work_dir, "profile")
        os.makedirs(self.work_dir, exist_ok=True)
        soffice = shutil.which("soffice") or "/usr/bin/soffice"
        self.log = open(os.path.join(self.work_dir, "soffice.log"), "w")
        self.proc = subprocess.Popen(
            [soffice, "-env:UserInstallation=" + url(profile), "--headless", "--invisible",
             "--norestore", "--nologo", "--nodefault",
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe],
            stdout=self.log, stderr=subprocess.STDOUT)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + 120
        while True:
            try:
                ctx = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except NoConnectException:
                if self.proc.poll() is not None or time.time() > deadline:
                    self.stop()
                    raise RuntimeError("soffice did not start (see %s)" % self.log.name)
                time.sleep(0.3)
        self.ctx = ctx
        self.smgr = ctx.ServiceManager
        self.desktop = self.smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:  # the bridge goes down with soffice
                pass
            self.desktop = None
        if self.proc is not None:
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()  # by its own pid, never by name
                self.proc.wait()
            self.proc = None
        self.log.close()

    def service(self, name):
        return self.smgr.createInstanceWithContext(name, self.ctx)

    def new(self, kind="swriter"):
        return self.desktop.loadComponentFromURL(
            "private:factory/" + kind, "_blank", 0, (prop("Hidden", True),))

    # Documents without a view: LibreOffice 7.4 without its user interface (nogui) ends when a
    # view shows a comment (the comment's window wants a dialog description the package lacks),
    # so the documents that hold comments are made, and every document is read, as models alone.
    FILTERS = {".odt": "writer8", ".fodt": "OpenDocument Text Flat XML", ".odm": "writerglobal8"}

    def new_model(self):
        doc = self.service("com.sun.star.text.TextDocument")
        doc.initNew()
        return doc

    def open(self, path, update_links=False):
        kind = "GlobalDocument" if path.endswith(".odm") else "TextDocument"
        doc = self.service("com.sun.star.text." + kind)
        # 4: update the links always (a master document's chapters), 1: never.
        doc.load((prop("URL", url(path)), prop("FilterName", self.FILTERS[os.path.splitext(path)[1]]),
                  prop("ReadOnly", True), prop("UpdateDocMode", 4 if update_links else 1)))
        if update_links:
            # Headless, the load leaves a master document's linked sections empty: updated here,
            # as the user's "Update links" would.
            doc.updateLinks()
        return doc
