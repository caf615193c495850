// A temporary folder set as HOME for the life of the object, where the
// backend's result logs land; HOME is restored and the folder removed after.
#ifndef KS_TEMP_HOME_H
#define KS_TEMP_HOME_H

#include <string>

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The file's contents, or "<missing>" when it does not exist.
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::string dir_;
  std::string old_home_;
  bool had_home_ = false;
};

#endif
